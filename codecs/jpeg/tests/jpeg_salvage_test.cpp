#include "codecs/jpeg/jpeg_salvage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_library.h"
#include "codecs/jpeg/tests/jpeg_test_support.h"
#include "core/byte_source.h"

namespace wt {
namespace {

using test::Bytes;
using test::Coding;
using test::JpegFixture;

void Silent(j_common_ptr, int) {}

// A cut file decoded straight with the library, rows top first as the
// decoder holds them (grey one byte a pixel, any other blue, green, red):
// every row from the library, or, with `fill`, the rows that no data reach
// copied by JpegFillRowsWithoutData (filled_from: the row copied).
struct Rows {
  Bytes bgr;
  int64_t filled_from = -1;
};
Rows Decode(const Bytes& file, bool fill) {
  jpeg_decompress_struct decompressor{};
  jpeg_error_mgr errors{};
  decompressor.err = jpeg_std_error(&errors);
  errors.emit_message = Silent;
  jpeg_create_decompress(&decompressor);
  JpegWatchForDataEnd(&decompressor);
  jpeg_mem_src(&decompressor, file.data(), file.size());
  jpeg_read_header(&decompressor, TRUE);
  decompressor.dct_method = JDCT_ISLOW;
  const bool cmyk = decompressor.num_components == 4;
  const bool grey = decompressor.num_components == 1;
  decompressor.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  const int pixel_bytes = grey ? 1 : 3;
  jpeg_start_decompress(&decompressor);
  const uint32_t width = decompressor.output_width;
  const uint32_t height = decompressor.output_height;
  // Each row a byte longer than its pixels: the fill copies the pixels only.
  const size_t stride = size_t{width} * static_cast<size_t>(pixel_bytes) + 1;
  Rows rows;
  rows.bgr.assign(stride * height, 0);
  Bytes samples(size_t{width} * 4);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* target = rows.bgr.data() + y * stride;
    JSAMPROW row = cmyk ? samples.data() : target;
    EXPECT_EQ(jpeg_read_scanlines(&decompressor, &row, 1), 1u);
    if (cmyk) JpegCopyAdobeCmykRow(samples.data(), target, width);
    if (fill && JpegFillRowsWithoutData(decompressor, rows.bgr.data(), stride, y, width, height,
                                        pixel_bytes)) {
      rows.filled_from = y;
      break;
    }
  }
  if (rows.filled_from < 0) jpeg_finish_decompress(&decompressor);
  jpeg_destroy_decompress(&decompressor);
  return rows;
}

// Where each start of scan is.
std::vector<size_t> ScanStarts(const Bytes& file) {
  std::vector<size_t> starts;
  for (size_t at = 2; at + 1 < file.size(); ++at) {
    if (file[at] == 0xFF && file[at + 1] == 0xDA) starts.push_back(at);
  }
  return starts;
}

struct CutCase {
  std::string name;
  JpegFixture fixture;
  double cut;             // share of the first scan's data that is kept
  bool end_marker;        // the cut file ends with an end-of-image marker
  bool fills;             // rows are copied, not decoded
};

std::vector<CutCase> CutCases() {
  std::vector<CutCase> cases;
  struct Kind {
    const char* name;
    int components, h, v;
  };
  const Kind kinds[] = {{"grey", 1, 1, 1}, {"444", 3, 1, 1}, {"422", 3, 2, 1},
                        {"420", 3, 2, 2}, {"440", 3, 1, 2}, {"cmyk", 4, 1, 1}};
  for (const Coding coding : {Coding::kBaseline, Coding::kProgressive}) {
    for (const Kind& kind : kinds) {
      for (const unsigned restart_rows : {0u, 1u}) {
        for (const double cut : {0.1, 0.5}) {
          JpegFixture fixture;
          fixture.width = 1030;  // wide enough that the rows past the data come soon
          fixture.height = 300;
          fixture.components = kind.components;
          fixture.luma_h = kind.h;
          fixture.luma_v = kind.v;
          fixture.coding = coding;
          fixture.restart_rows = restart_rows;
          const bool end_marker = cut > 0.3;
          cases.push_back({std::string(coding == Coding::kBaseline ? "baseline" : "progressive") +
                               "_" + kind.name + (restart_rows ? "_restarts" : "") + "_cut" +
                               std::to_string(static_cast<int>(cut * 100)),
                           fixture, cut, end_marker, true});
        }
      }
    }
  }
  // A progressive file cut in its second scan: every row has the first
  // scan's data, and the library makes all of them.
  JpegFixture later;
  later.width = 1030;
  later.height = 300;
  later.coding = Coding::kProgressive;
  cases.push_back({"progressive_cut_in_second_scan", later, 1.5, false, false});
  // Arithmetic coding goes on decoding after its data end.
  JpegFixture arithmetic = later;
  arithmetic.coding = Coding::kArithmetic;
  cases.push_back({"arithmetic", arithmetic, 0.2, false, false});
  return cases;
}

// The rows that no data reach are copied, and every row is the library's.
TEST(JpegSalvageTest, RowsPastTheDataAreCopiedAsTheLibraryMakesThem) {
  for (const CutCase& c : CutCases()) {
    SCOPED_TRACE(c.name);
    const Bytes whole = test::MakeJpeg(c.fixture);
    const std::vector<size_t> scans = ScanStarts(whole);
    ASSERT_FALSE(scans.empty());
    // A cut past 1 falls that far into the second scan.
    const size_t scan = c.cut < 1 ? 0 : 1;
    ASSERT_GT(scans.size(), scan);
    const size_t begin = scans[scan];
    const size_t end = scan + 1 < scans.size() ? scans[scan + 1] : whole.size();
    const double share = c.cut < 1 ? c.cut : c.cut - 1;
    Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(begin + (end - begin) * share));
    if (c.end_marker) cut.insert(cut.end(), {0xFF, 0xD9});
    const Rows library = Decode(cut, false);
    const Rows filled = Decode(cut, true);
    EXPECT_EQ(filled.bgr, library.bgr);
    if (c.fills) {
      EXPECT_GT(filled.filled_from, 0);
      EXPECT_LT(filled.filled_from, static_cast<int64_t>(c.fixture.height) * 9 / 10);
    } else {
      EXPECT_EQ(filled.filled_from, -1);
    }
  }
}

// A whole file never has rows without data.
TEST(JpegSalvageTest, WholeFilesAreDecodedToTheEnd) {
  JpegFixture fixture;
  fixture.width = 1030;
  fixture.height = 300;
  for (const Coding coding : {Coding::kBaseline, Coding::kProgressive}) {
    fixture.coding = coding;
    EXPECT_EQ(Decode(test::MakeJpeg(fixture), true).filled_from, -1);
  }
}

// The frame header's size, patched in place: the data stay those of the
// small picture they were made for.
bool PatchSize(Bytes* file, uint16_t width, uint16_t height) {
  for (size_t at = 2; at + 8 < file->size(); ++at) {
    const uint8_t marker = (*file)[at + 1];
    if ((*file)[at] == 0xFF && (marker == 0xC0 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA)) {
      (*file)[at + 5] = static_cast<uint8_t>(height >> 8);
      (*file)[at + 6] = static_cast<uint8_t>(height);
      (*file)[at + 7] = static_cast<uint8_t>(width >> 8);
      (*file)[at + 8] = static_cast<uint8_t>(width);
      return true;
    }
  }
  return false;
}

// Above kJpegFreePixels, a Huffman-coded file must hold one bit for each
// block of its header (4800 × 4000 grey: 600 × 500 blocks); up to it, any
// length will do, as will any for arithmetic coding.
TEST(JpegSalvageTest, ALengthHoldsALargePictureFromOneBitABlock) {
  JpegFixture fixture;
  fixture.width = 16;
  fixture.height = 16;
  fixture.components = 1;
  for (const Coding coding : {Coding::kBaseline, Coding::kProgressive, Coding::kArithmetic}) {
    fixture.coding = coding;
    for (const bool large : {true, false}) {
      SCOPED_TRACE(std::string(large ? "large, " : "small, ") +
                   std::to_string(static_cast<int>(coding)));
      Bytes file = test::MakeJpeg(fixture);
      ASSERT_TRUE(large ? PatchSize(&file, 4800, 4000) : PatchSize(&file, 1030, 300));
      jpeg_decompress_struct decompressor{};
      jpeg_error_mgr errors{};
      decompressor.err = jpeg_std_error(&errors);
      jpeg_create_decompress(&decompressor);
      jpeg_mem_src(&decompressor, file.data(), file.size());
      jpeg_read_header(&decompressor, TRUE);
      constexpr uint64_t kBytes = (600 * 500 + 7) / 8;
      EXPECT_TRUE(JpegLengthCanHoldPicture(decompressor, kBytes));
      EXPECT_EQ(JpegLengthCanHoldPicture(decompressor, kBytes - 1),
                !large || coding == Coding::kArithmetic);
      EXPECT_EQ(JpegLengthCanHoldPicture(decompressor, 0), !large || coding == Coding::kArithmetic);
      jpeg_destroy_decompress(&decompressor);
    }
  }
}

// A small file whose frame header claims 30000 × 30000 pixels is refused
// before the library makes a buffer for it.
TEST(JpegSalvageTest, ASmallFileClaimingAHugePictureIsRefused) {
  for (const Coding coding : {Coding::kBaseline, Coding::kProgressive}) {
    JpegFixture fixture;
    fixture.width = 16;
    fixture.height = 16;
    fixture.components = 1;
    fixture.coding = coding;
    Bytes file = test::MakeJpeg(fixture);
    bool patched = false;
    for (size_t at = 2; at + 8 < file.size() && !patched; ++at) {
      if (file[at] == 0xFF && (file[at + 1] == 0xC0 || file[at + 1] == 0xC2)) {
        for (size_t i : {at + 5, at + 7}) {
          file[i] = 30000 >> 8;
          file[i + 1] = 30000 & 0xFF;
        }
        patched = true;
      }
    }
    ASSERT_TRUE(patched);
    // Memory enough for the picture: only its length refuses it.
    const Result<Picture> result = DecodeJpeg(MemorySource(file), Limits(uint64_t{16} << 30));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.status().code(), StatusCode::kDamaged);
    EXPECT_EQ(result.status().cause(), "JPEG: the file is too short to hold its picture");
  }
}

}  // namespace
}  // namespace wt
