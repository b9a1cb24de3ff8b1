/*
 * Loads a picture into an image table slot, choosing a reader from the file's first two bytes.
 * "BM" files go to the BMP reader and, with DisplayBitmapFlag, are copied into a
 * display-compatible bitmap. Other files go to the icon reader, then to the registered decoders.
 * Decoding is split in two: ProbeDecoders leaves the accepting decoder in g_decoders.current with
 * its file open as decoder_file. BuildDecodedBitmap then decodes through that state and always
 * closes the file, so the two must run in that order.
 */
#include "image/image_loading.h"

#include <array>

#include "image/bitmap_services.h"
#include "codecs/bmp/bmp_reader.h"
#include "image/file_ptr.h"
#include "codecs/ico/ico_reader.h"
#include "image/image_decoder.h"
#include "image/image_table.h"
#include "image/memory_limit.h"
#include "platform/picture_files.h"

namespace wt {
namespace {

// current is the decoder that last accepted a probe; decoder_file owns its open stream from probe
// until decode.
struct DecoderList {
  std::array<const ImageDecoder*, kMaxDecoders> decoders{};
  int count = 0;
  const ImageDecoder* current = nullptr;
  FilePtr decoder_file;
};
DecoderList g_decoders;

// The first two bytes of the file, or nothing when it cannot be opened.
// The file is closed again before any loader opens it.
bool ReadSignature(const char* path, std::array<uint8_t, 2>* signature,
                   size_t* got) {
  PictureFile file;
  if (!file.Open(path)) return false;
  *got = file.Size() < signature->size() ? static_cast<size_t>(file.Size()) : signature->size();
  return file.ReadAt(0, signature->data(), *got);
}

int ProbeStream(std::FILE* file, const char* path) {
  for (int i = 0; i < g_decoders.count; ++i) {
    // Each probe starts from offset 0, because an earlier probe may have moved the stream; a
    // failed rewind ends probing with 0.
    if (std::fseek(file, 0, SEEK_SET) != 0) return 0;
    const int result = g_decoders.decoders[i]->Probe(file, nullptr, path);
    if (result != 0) {
      g_decoders.current = g_decoders.decoders[i];
      // Any non-zero result other than 2 becomes 1, which means 24-bit rows.
      return result == 2 ? 2 : 1;
    }
  }
  return 0;
}

// Makes the bitmap the current decoder's picture needs and decodes into it.
std::unique_ptr<Bitmap> DecodeCurrent(int result, uint32_t flags) {
  const ImageDecoder* decoder = g_decoders.current;
  const uint32_t width = decoder->Width();
  const uint32_t height = decoder->Height();
  const int bits = result == 2 ? 32 : 24;
  // The size is checked before anything is allocated.
  if (!PictureFitsMemory(width, height, bits)) return nullptr;
  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  const size_t stride = DecodeStride(width, bits);
  std::unique_ptr<Bitmap> dib = Bitmap::CreateDib(w, h, bits, RowOrder::kTopDown);
  // The stride check makes sure the bitmap's rows match the layout the decoder writes; for
  // example, width 5 at 24 bits needs 5×3+1 = 16 bytes a row.
  if (!dib || dib->Stride() != stride) return nullptr;
  if (decoder->Decode(dib->Pixels(), stride, 0) == 0) return nullptr;
  // Without the flag the decoded top-down bitmap is returned as it is. With it, the rows are
  // converted into a display-compatible bitmap and the decoded one is dropped.
  if ((flags & DisplayBitmapFlag) == 0) return dib;
  std::unique_ptr<Bitmap> display = Bitmap::CreateDisplayCompatible(w, h);
  if (!display || !WriteRows(*display, dib->Pixels(), stride, bits, RowOrder::kTopDown)) {
    return nullptr;
  }
  return display;
}

}  // namespace

void InitDecoderList() {
  g_decoders.count = 0;
  g_decoders.current = nullptr;
  g_decoders.decoder_file.reset();
}

bool RegisterDecoder(const ImageDecoder* decoder) {
  if (decoder == nullptr || g_decoders.count >= kMaxDecoders) return false;
  g_decoders.decoders[g_decoders.count++] = decoder;
  return true;
}

int ProbeDecoders(const char* path) {
  // Any earlier decoder file is closed first, since an accepted probe that never reached a decode
  // leaves it open.
  g_decoders.decoder_file.reset();
  FilePtr file(OpenPictureStream(path));
  if (!file) return 0;
  const int result = ProbeStream(file.get(), path);
  if (result != 0) g_decoders.decoder_file = std::move(file);
  return result;
}

std::unique_ptr<Bitmap> BuildDecodedBitmap(int result, uint32_t flags,
                                           PictureMetadata* metadata) {
  std::unique_ptr<Bitmap> bitmap;
  // Without an accepting probe and an open file nothing is decoded, but the decoder file is still
  // reset below.
  if (g_decoders.current != nullptr && g_decoders.decoder_file) {
    bitmap = DecodeCurrent(result, flags);
    if (bitmap && metadata != nullptr && g_decoders.current->TakeMetadata != nullptr) {
      g_decoders.current->TakeMetadata(metadata);
    }
  }
  g_decoders.decoder_file.reset();
  return bitmap;
}

std::unique_ptr<Bitmap> DecodeEmbeddedPicture(std::FILE* stream) {
  const int result = ProbeStream(stream, "");
  if (result == 0) return nullptr;
  // Flags 0 always gives the device-independent bitmap; the caller's stream is neither owned nor
  // closed here.
  return DecodeCurrent(result, 0);
}

ObjectNumber LoadImageFile(ObjectNumber slot, const char* path, uint32_t flags) {
  ImageTable& table = TheImageTable();
  ImageRecord* record = table.ClaimObject(slot);
  if (record == nullptr) return 0;
  std::unique_ptr<Image> image;
  PictureMetadata metadata;
  std::array<uint8_t, 2> signature{};
  size_t got = 0;
  // A null path or an unreadable file leaves image null, which takes the failure path below.
  if (path != nullptr && ReadSignature(path, &signature, &got)) {
    if (got == 2 && signature[0] == 'B' && signature[1] == 'M') {
      std::unique_ptr<Bitmap> bitmap = LoadBmpFile(path, &metadata);
      if (bitmap && (flags & DisplayBitmapFlag) != 0) {
        auto display = Bitmap::CreateDisplayCompatible(bitmap->Width(), bitmap->Height());
        // to is declared before from, so from is destroyed first; both contexts go before bitmap
        // and display do.
        MemoryDC to, from;
        if (display && to.Select(display.get()) && from.Select(bitmap.get()) &&
            CopyBlit(to, 0, 0, bitmap->Width(), bitmap->Height(), from, 0, 0)) {
          to.Deselect();
          bitmap = std::move(display);
        } else {
          bitmap.reset();
        }
      }
      image = std::move(bitmap);
    } else if (std::unique_ptr<Icon> icon = LoadIconFile(path)) {
      image = std::move(icon);
    } else if (const int result = ProbeDecoders(path)) {
      image = BuildDecodedBitmap(result, flags, &metadata);
    }
  }
  if (!image) {
    // A record claimed for AnySlot is given back; a named slot is not freed here.
    if (slot == AnySlot) table.FreeObject(ImageTable::NumberOf(record));
    return 0;
  }
  // Only the low byte of flags is kept. FillImageRecord empties the metadata, so the loaded
  // metadata must be assigned after it.
  FillImageRecord(*record, std::move(image), static_cast<uint8_t>(flags & 0xFF));
  record->metadata = std::move(metadata);
  return ResultNumber(slot, *record);
}

}  // namespace wt
