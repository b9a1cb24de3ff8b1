/*
 * Routes pictures to the format codecs. DecodePicture reads up to the first eight bytes and hands
 * the source to the first reader whose signature matches. OutputFormatOf maps an extension to a
 * Format by an ASCII comparison that ignores case, and EncodePicture turns EncodeOptions into each
 * writer's own settings. The lossless JPEG cut functions pass straight to the JPEG cut code;
 * LosslessCutOf only plans a cut from the recorded source coding and never reads the file.
 */
#include "codecs/codecs.h"

#include <array>
#include <span>
#include <string>

#include "codecs/bmp/bmp_codec.h"
#include "codecs/ico/ico_codec.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_lossless_cut.h"
#include "codecs/png/png_codec.h"

namespace wt {
namespace {

// Enough of a file to tell every format by its start.
constexpr size_t kHeadBytes = 8;

// Folds only A to Z in `extension`, so `lower` must already be lowercase: "JPG" matches "jpg", but
// a literal with capitals would match nothing.
bool ExtensionIs(std::string_view extension, std::string_view lower) {
  if (extension.size() != lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    const char c = extension[i];
    // ASCII only: an extension is matched the same in every locale.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
  }
  return true;
}

}  // namespace

Result<Picture> DecodePicture(const ByteSource& source, const Limits& limits) {
  std::array<uint8_t, kHeadBytes> bytes{};
  // A file shorter than kHeadBytes reads only what it holds, so the head span below covers just
  // those bytes.
  const size_t got = source.Size() < kHeadBytes ? static_cast<size_t>(source.Size()) : kHeadBytes;
  if (!source.ReadAt(0, bytes.data(), got)) {
    return Result<Picture>(StatusCode::kDamaged, "the file could not be read");
  }
  const std::span<const uint8_t> head(bytes.data(), got);
  // The most distinctive start first where two could overlap: "BM" is a
  // BMP only, whatever follows.
  if (HasBmpSignature(head)) return DecodeBmp(source, limits);
  if (HasIcoSignature(head)) return DecodeIco(source, limits);
  if (HasJpegSignature(head)) return DecodeJpeg(source, limits);
  if (HasPngSignature(head)) return DecodePng(source, limits);
  // Any head that no signature check matched ends here.
  return Result<Picture>(StatusCode::kUnknownFormat, "not a BMP, ICO, PNG or JPEG file");
}

std::optional<Format> OutputFormatOf(std::string_view extension) {
  if (ExtensionIs(extension, "bmp")) return Format::kBmp;
  if (ExtensionIs(extension, "ico")) return Format::kIco;
  // Both spellings of the JPEG extension name the same writer.
  if (ExtensionIs(extension, "jpg") || ExtensionIs(extension, "jpeg")) return Format::kJpeg;
  if (ExtensionIs(extension, "png")) return Format::kPng;
  return std::nullopt;
}

Status EncodePicture(Format format, const BitmapView& view, const PictureMetadata& metadata,
                     const SourceCoding& coding, ByteSink& sink, const EncodeOptions& options) {
  switch (format) {
    case Format::kBmp:
      return EncodeBmp(view, metadata, sink);
    case Format::kJpeg:
      // The source's JPEG coding goes to the writer as a pointer into `coding` when it holds one,
      // so it is valid only for this call; null leaves the writer to jpeg_quality.
      return EncodeJpeg(view, metadata, sink,
                        JpegWriteSettings{options.jpeg_quality,
                                          coding.jpeg ? &*coding.jpeg : nullptr,
                                          options.background});
    case Format::kPng:
      // Only kMax maps to PngEffort::kMax; every other effort writes at normal effort. The pool,
      // null or not, is passed on as it is.
      return EncodePng(view, metadata, sink,
                       options.effort == CompressionEffort::kMax ? PngEffort::kMax
                                                                 : PngEffort::kNormal,
                       options.pool);
    case Format::kIco:
      // Icon output takes neither the metadata nor any option.
      return EncodeIco(view, sink);
  }
  // Reached only for a Format value outside the enumerators, because each named one returns inside
  // the switch.
  return Status(StatusCode::kNoOutputFormat, "no writer for this format");
}

}  // namespace wt

namespace wt {

// A source that was not a JPEG has no coding.jpeg and yields nothing.
std::optional<Rect> LosslessCutOf(const SourceCoding& coding, const Rect& box) {
  if (!coding.jpeg) return std::nullopt;
  return PlannedJpegCut(*coding.jpeg, box);
}

Result<Rect> CutJpegLosslessly(const ByteSource& jpeg, const Rect& box,
                               const PictureMetadata& metadata, const Limits& limits,
                               ByteSink& sink) {
  return CutJpegCoefficients(jpeg, box, metadata, limits, sink);
}

}  // namespace wt
