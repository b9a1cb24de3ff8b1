// A PNG decoded and written again keeps its colour type, depth and samples;
// what a pixel of alpha 0 hid never reaches the file. Files are compared as
// libpng reads them without any transform.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/png/png_codec.h"
#include "codecs/png/tests/png_test_files.h"

namespace wt {
namespace {

using testing::Bytes;

// A file as stored: its header, PLTE and tRNS, and every sample, row by row
// (a palette index as its written entry, red, green, blue, alpha).
struct RawPng {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = -1, channels = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> palette_alphas;
  bool has_key = false;
  png_color_16 key{};
  std::vector<uint16_t> samples;
};

struct Cursor {
  const Bytes* bytes;
  size_t at = 0;
};

void ReadCursor(png_structp png, png_bytep out, size_t size) {
  auto* cursor = static_cast<Cursor*>(png_get_io_ptr(png));
  if (cursor->at + size > cursor->bytes->size()) png_error(png, "short");
  std::memcpy(out, cursor->bytes->data() + cursor->at, size);
  cursor->at += size;
}

// Every row's bytes as libpng gives them untransformed (interlacing
// undone); false on a libpng error.
bool ReadRows(png_structp png, png_infop info, Cursor* cursor, RawPng* raw,
              std::vector<Bytes>* rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_read_fn(png, cursor, ReadCursor);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  raw->width = png_get_image_width(png, info);
  raw->height = png_get_image_height(png, info);
  raw->bit_depth = png_get_bit_depth(png, info);
  raw->colour_type = png_get_color_type(png, info);
  raw->channels = png_get_channels(png, info);
  png_colorp entries = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &entries, &count) != 0) raw->palette.assign(entries, entries + count);
  png_bytep alphas = nullptr;
  int alpha_count = 0;
  png_color_16p key = nullptr;
  if (png_get_tRNS(png, info, &alphas, &alpha_count, &key) != 0) {
    if (alphas != nullptr && raw->colour_type == PNG_COLOR_TYPE_PALETTE) {
      raw->palette_alphas.assign(alphas, alphas + alpha_count);
    } else if (key != nullptr) {
      raw->has_key = true;
      raw->key = *key;
    }
  }
  png_bytepp row_pointers = png_get_rows(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  for (uint32_t y = 0; y < raw->height; ++y) rows->emplace_back(row_pointers[y], row_pointers[y] + row_bytes);
  return true;
}

RawPng ReadRaw(const Bytes& file) {
  RawPng raw;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Cursor cursor{&file};
  std::vector<Bytes> rows;
  const bool ok = ReadRows(png, info, &cursor, &raw, &rows);
  png_destroy_read_struct(&png, &info, nullptr);
  EXPECT_TRUE(ok);
  if (!ok) return {};
  for (const Bytes& row : rows) {
    const size_t count = size_t{raw.width} * static_cast<size_t>(raw.channels);
    for (size_t i = 0; i < count; ++i) {
      const size_t bit = i * static_cast<size_t>(raw.bit_depth);
      uint16_t sample = 0;
      if (raw.bit_depth == 16) {
        sample = static_cast<uint16_t>(row[bit / 8] << 8 | row[bit / 8 + 1]);
      } else {
        const unsigned top = (1u << raw.bit_depth) - 1;
        sample = static_cast<uint16_t>((row[bit / 8] >> (8 - raw.bit_depth - bit % 8)) & top);
      }
      raw.samples.push_back(sample);
    }
  }
  return raw;
}

// A written entry: alpha 0 as 0, 0, 0, 0; past the palette opaque black.
std::array<uint16_t, 4> Entry(const RawPng& raw, unsigned index) {
  if (index >= raw.palette.size()) return {0, 0, 0, 255};
  const png_color& c = raw.palette[index];
  const uint16_t alpha = index < raw.palette_alphas.size() ? raw.palette_alphas[index] : 255;
  if (alpha == 0) return {0, 0, 0, 0};
  return {c.red, c.green, c.blue, alpha};
}

// The samples as they show: palette indices as their entries, the colour
// of alpha 0 as 0, the key at the file's depth (libpng matches its low
// bits).
std::vector<uint16_t> Shown(const RawPng& raw) {
  std::vector<uint16_t> shown;
  const auto channels = static_cast<size_t>(raw.channels);
  for (size_t i = 0; i < raw.samples.size(); i += channels) {
    if (raw.colour_type == PNG_COLOR_TYPE_PALETTE) {
      const std::array<uint16_t, 4> entry = Entry(raw, raw.samples[i]);
      shown.insert(shown.end(), entry.begin(), entry.end());
      continue;
    }
    const bool hidden = (raw.colour_type & PNG_COLOR_MASK_ALPHA) != 0 &&
                        raw.samples[i + channels - 1] == 0;
    for (size_t c = 0; c < channels; ++c) {
      const bool alpha = c + 1 == channels && (raw.colour_type & PNG_COLOR_MASK_ALPHA) != 0;
      shown.push_back(hidden && !alpha ? 0 : raw.samples[i + c]);
    }
  }
  return shown;
}

std::vector<uint16_t> KeyOf(const RawPng& raw) {
  if (!raw.has_key) return {};
  const unsigned top = raw.bit_depth == 16 ? 0xFFFF : (1u << raw.bit_depth) - 1;
  if (raw.colour_type == PNG_COLOR_TYPE_GRAY) return {static_cast<uint16_t>(raw.key.gray & top)};
  return {static_cast<uint16_t>(raw.key.red & top), static_cast<uint16_t>(raw.key.green & top),
          static_cast<uint16_t>(raw.key.blue & top)};
}

Bytes Encode(const BitmapView& view, const PictureMetadata& metadata = {}) {
  MemorySink sink;
  const Status status = EncodePng(view, metadata, sink);
  EXPECT_TRUE(status.ok()) << status.cause();
  return sink.Take();
}

// The source's samples inside `rect`, for a file of the same header.
std::vector<uint16_t> SamplesIn(const RawPng& raw, const Rect& rect) {
  std::vector<uint16_t> part;
  const auto channels = static_cast<size_t>(raw.channels);
  for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
    const size_t from = (static_cast<size_t>(y) * raw.width + static_cast<size_t>(rect.left)) * channels;
    part.insert(part.end(), raw.samples.begin() + static_cast<ptrdiff_t>(from),
                raw.samples.begin() + static_cast<ptrdiff_t>(from + static_cast<size_t>(rect.width) * channels));
  }
  return part;
}

void ExpectSameAsSource(const RawPng& source, const RawPng& written) {
  EXPECT_EQ(written.colour_type, source.colour_type);
  EXPECT_EQ(written.bit_depth, source.bit_depth);
  EXPECT_EQ(KeyOf(written), KeyOf(source));
  ASSERT_EQ(written.samples.size(), source.samples.size());
  EXPECT_TRUE(Shown(written) == Shown(source));
  if (source.colour_type != PNG_COLOR_TYPE_PALETTE) return;
  // The same entries in the same order; each index written as the first
  // entry equal to its own.
  for (unsigned i = 0; i < source.palette.size(); ++i) EXPECT_EQ(Entry(written, i), Entry(source, i)) << i;
  for (const uint16_t index : written.samples) {
    for (unsigned j = 0; j < index; ++j) ASSERT_NE(Entry(written, j), Entry(written, index));
  }
}

// Every suite file that decodes comes back in its colour type and depth
// with every sample the same (what alpha 0 hid zeroed), and so does a part
// of it that starts inside a byte of packed rows.
TEST(PngRoundTripTest, EverySuiteFileKeepsItsLayoutAndSamples) {
  int files = 0;
  for (const std::string& name : testing::CorpusFiles("pngsuite", ".png")) {
    const Bytes file = testing::ReadFileBytes(testing::CorpusDir() / "pngsuite" / name);
    const Result<Picture> decoded = DecodePng(MemorySource(file), Limits{});
    if (!decoded.ok()) continue;
    SCOPED_TRACE(name);
    ++files;
    const RawPng source = ReadRaw(file);
    const BitmapView view = decoded.value().pixels.View();
    ExpectSameAsSource(source, ReadRaw(Encode(view)));
    if (view.width < 6 || view.height < 3) continue;
    const Rect part{3, 1, view.width - 5, view.height - 2};
    const RawPng written = ReadRaw(Encode(view.Part(part)));
    EXPECT_EQ(written.width, static_cast<uint32_t>(part.width));
    EXPECT_EQ(written.bit_depth, source.bit_depth);
    RawPng cut = source;
    cut.width = static_cast<uint32_t>(part.width);
    cut.samples = SamplesIn(source, part);
    EXPECT_TRUE(Shown(written) == Shown(cut));
  }
  EXPECT_GT(files, 150);
}

// The small pictures of every colour type and depth: tRNS keys past the
// depth, hidden colours under alpha 0, an index past the palette.
TEST(PngRoundTripTest, EverySampleKeepsItsLayoutAndSamples) {
  for (const testing::SampleCase& c : testing::SampleCases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = testing::MakePng(3, static_cast<uint32_t>(c.rows.size()), c.bit_depth,
                                        c.colour_type, testing::Scanlines(c.bit_depth, c.rows), c.extra);
    const Result<Picture> decoded = DecodePng(MemorySource(file), Limits{});
    ASSERT_TRUE(decoded.ok()) << decoded.status().cause();
    ExpectSameAsSource(ReadRaw(file), ReadRaw(Encode(decoded.value().pixels.View())));
  }
}

Bitmap PaletteBitmap(uint8_t depth, const std::vector<Rgba>& palette, const Bytes& row) {
  Bitmap bitmap = Bitmap::Create(static_cast<int32_t>(row.size() * 8 / depth), 1,
                                 {Channels::kPalette, depth});
  std::copy(row.begin(), row.end(), bitmap.Row(0));
  bitmap.SetPalette(palette);
  return bitmap;
}

// PLTE and tRNS from the palette: entries of alpha 0 zeroed, an index of an
// entry equal to an earlier one written as the earlier, and an index past
// the palette as opaque black, added to PLTE only where no entry is.
TEST(PngRoundTripTest, PaletteIndicesAreWrittenAsTheFirstEqualEntry) {
  struct Case {
    const char* name;
    Bitmap bitmap;
    Bytes plte, trns;
    std::vector<uint16_t> indices;
  };
  const Case cases[] = {
      {"equal entries and hidden ones", PaletteBitmap(2, {0xFF0000FF, 0x00123456, 0xFF0000FF, 0x00ABCDEF}, {0x1B}),
       {255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0}, {255, 0, 255, 0}, {0, 1, 0, 1}},
      {"an index past the palette, no black entry", PaletteBitmap(4, {0xFF0000FF, 0x80FFFFFF}, {0x01, 0x5F}),
       {255, 0, 0, 255, 255, 255, 0, 0, 0}, {255, 128}, {0, 1, 2, 2}},
      {"an index past the palette, a black entry", PaletteBitmap(8, {0xFF000000, 0xFFFFFFFF}, {1, 0, 7, 200}),
       {0, 0, 0, 255, 255, 255}, {}, {1, 0, 0, 0}},
      {"no index past the palette", PaletteBitmap(8, {0xFFFFFFFF}, {0, 0, 0, 0}), {255, 255, 255}, {}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Encode(c.bitmap.View());
    Bytes plte, trns;
    for (const testing::ChunkPlace& chunk : testing::ListChunks(file)) {
      const auto from = file.begin() + static_cast<ptrdiff_t>(chunk.DataOffset());
      if (chunk.type == "PLTE") plte.assign(from, from + chunk.length);
      if (chunk.type == "tRNS") trns.assign(from, from + chunk.length);
    }
    EXPECT_EQ(plte, c.plte);
    EXPECT_EQ(trns, c.trns);
    EXPECT_EQ(ReadRaw(file).samples, c.indices);
  }
}

// What a pixel of alpha 0 hid is in no byte of the image data, in every
// layout with alpha: its samples 0xC0 and 0xEE are no other pixel's.
TEST(PngRoundTripTest, TheColourUnderAlphaZeroIsNeverWritten) {
  struct Case {
    PixelLayout layout;
    Bytes row;  // two pixels, the first hidden
  };
  const Case cases[] = {
      {kBgra8, {0xC0, 0xEE, 0xC0, 0, 1, 2, 3, 4}},
      {{Channels::kBgra, 16}, {0xC0, 0xEE, 0xC0, 0xEE, 0xEE, 0xC0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {{Channels::kGreyAlpha, 8}, {0xC0, 0, 1, 2}},
      {{Channels::kGreyAlpha, 16}, {0xC0, 0xEE, 0, 0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.BitsPerPixel());
    Bitmap bitmap = Bitmap::Create(2, 1, c.layout);
    std::copy(c.row.begin(), c.row.end(), bitmap.Row(0));
    const Bytes file = Encode(bitmap.View());
    Bytes image_data;
    for (const testing::ChunkPlace& chunk : testing::ListChunks(file)) {
      const auto from = file.begin() + static_cast<ptrdiff_t>(chunk.DataOffset());
      if (chunk.type == "IDAT") image_data.insert(image_data.end(), from, from + chunk.length);
    }
    const Bytes rows = testing::Inflate(image_data);
    ASSERT_EQ(rows.size(), 1 + c.row.size());
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 0xC0), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 0xEE), 0);
  }
}

// A colour profile is an RGB one: grey goes out as RGB beside it, with
// alpha where the grey may be transparent.
TEST(PngRoundTripTest, GreyWithAColourProfileIsWrittenAsRgb) {
  PictureMetadata profile;
  profile.icc_profile = Bytes(200, 1);
  Bitmap grey = Bitmap::Create(2, 1, {Channels::kGrey, 4});
  grey.Row(0)[0] = 0x3F;
  Bitmap keyed = Bitmap::Create(2, 1, kGrey8);
  keyed.Row(0)[0] = 3;
  keyed.Row(0)[1] = 9;
  keyed.SetKey(ColourKey{3, 3, 3});
  const RawPng opaque = ReadRaw(Encode(grey.View(), profile));
  EXPECT_EQ(opaque.colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(opaque.bit_depth, 8);
  EXPECT_EQ(opaque.samples, (std::vector<uint16_t>{0x33, 0x33, 0x33, 0xFF, 0xFF, 0xFF}));
  const RawPng transparent = ReadRaw(Encode(keyed.View(), profile));
  EXPECT_EQ(transparent.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
  EXPECT_EQ(transparent.samples, (std::vector<uint16_t>{0, 0, 0, 0, 9, 9, 9, 255}));
  // Without a profile the grey stays grey.
  EXPECT_EQ(ReadRaw(Encode(grey.View())).colour_type, PNG_COLOR_TYPE_GRAY);
}

}  // namespace
}  // namespace wt
