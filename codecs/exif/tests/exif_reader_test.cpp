/*
 * Checks ReadExif against TIFF blocks built by hand in both byte orders. TiffBuilder lays out a
 * header, an IFD0 of entries and a tail for values too large for an entry, and Cases pairs each
 * block with the orientation and resolution the reader must report. Damaged blocks come from
 * building a sound block and then changing bytes, cutting it short or claiming more entries than
 * were written. Separate tests check the "Exif\0\0" prefix of APP1 segments and that the writer's
 * blocks read back.
 */
#include "codecs/exif/exif_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/exif/exif_writer.h"

namespace wt {
namespace {

using Bytes = std::vector<uint8_t>;
using Unit = Resolution::Unit;

// A TIFF block with IFD0 at offset 8, built entry by entry in either byte
// order; values that do not fit an entry go after the directory.
class TiffBuilder {
 public:
  explicit TiffBuilder(bool big_endian) : big_(big_endian) {}

  // Writes the value into the first two bytes of the 4-byte field, left-justified as a SHORT is
  // stored in either order. A wrong `type` or `count` makes an entry the reader must ignore.
  TiffBuilder& Short(uint16_t tag, uint16_t value, uint16_t type = 3, uint32_t count = 1) {
    Bytes field;
    Put16(field, value);
    Put16(field, 0);
    entries_.push_back({tag, type, count, field, {}});
    return *this;
  }
  // The numerator and denominator go in `outside`, so Build writes an offset to them in the tail
  // instead of a value in the entry.
  TiffBuilder& Rational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
    Bytes value;
    Put32(value, numerator);
    Put32(value, denominator);
    entries_.push_back({tag, 5, 1, {}, value});
    return *this;
  }
  // An entry whose value offset is given as it stands.
  TiffBuilder& Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t offset) {
    // `offset` is written as the value field and nothing goes in the tail, so it can point
    // anywhere, even past the block's end.
    Bytes field;
    Put32(field, offset);
    entries_.push_back({tag, type, count, field, {}});
    return *this;
  }
  // Overrides only the count written in the directory, not the entries themselves. A count of 0
  // means the real count is used, so a claim of zero entries cannot be made.
  TiffBuilder& ClaimEntries(uint16_t count) {
    claimed_ = count;
    return *this;
  }

  Bytes Build() const {
    Bytes out;
    out.push_back(big_ ? 'M' : 'I');
    out.push_back(big_ ? 'M' : 'I');
    Put16(out, 42);
    Put32(out, 8);
    Put16(out, claimed_ ? claimed_ : static_cast<uint16_t>(entries_.size()));
    // Start of the tail: 8 header bytes, 2 for the count, 12 per entry and 4 for the
    // next-directory link, e.g. 8 + 2 + 24 + 4 = 38 with two entries. It uses the real entry
    // count, not claimed_.
    uint32_t extra = 8 + 2 + static_cast<uint32_t>(entries_.size()) * 12 + 4;
    Bytes tail;
    for (const Entry& e : entries_) {
      Put16(out, e.tag);
      Put16(out, e.type);
      Put32(out, e.count);
      if (!e.outside.empty()) {
        // Each outside value lands at the tail's current end, so the second of two rationals sits
        // at 38 + 8 = 46.
        Put32(out, extra + static_cast<uint32_t>(tail.size()));
        tail.insert(tail.end(), e.outside.begin(), e.outside.end());
      } else {
        out.insert(out.end(), e.field.begin(), e.field.end());
      }
    }
    // A zero next-directory offset ends the chain.
    Put32(out, 0);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }

 private:
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    Bytes field, outside;
  };
  // Writes in the builder's byte order, unlike the little-endian helpers shared by the BMP tests.
  void Put16(Bytes& out, uint16_t v) const {
    if (big_) {
      out.push_back(static_cast<uint8_t>(v >> 8));
      out.push_back(static_cast<uint8_t>(v));
    } else {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  void Put32(Bytes& out, uint32_t v) const {
    if (big_) {
      Put16(out, static_cast<uint16_t>(v >> 16));
      Put16(out, static_cast<uint16_t>(v));
    } else {
      Put16(out, static_cast<uint16_t>(v));
      Put16(out, static_cast<uint16_t>(v >> 16));
    }
  }
  bool big_;
  uint16_t claimed_ = 0;
  std::vector<Entry> entries_;
};

struct ExifCase {
  std::string name;
  Bytes block;
  uint8_t orientation;
  Resolution resolution;
};

std::vector<ExifCase> Cases() {
  std::vector<ExifCase> cases;
  for (bool big : {false, true}) {
    const std::string order = big ? "big_endian_" : "little_endian_";
    auto tiff = [big] { return TiffBuilder(big); };
    cases.push_back({order + "orientation_6", tiff().Short(0x0112, 6).Build(), 6, {}});
    // Orientation 1 is stored, but the expected 0 reflects that only 2 to 8 are reported.
    cases.push_back({order + "orientation_1_is_no_change", tiff().Short(0x0112, 1).Build(), 0, {}});
    cases.push_back({order + "orientation_9_is_invalid", tiff().Short(0x0112, 9).Build(), 0, {}});
    cases.push_back({order + "orientation_as_long_is_ignored",
                     tiff().Short(0x0112, 6, /*type LONG*/ 4).Build(), 0, {}});
    cases.push_back({order + "orientation_with_count_2_is_ignored",
                     tiff().Short(0x0112, 6, 3, 2).Build(), 0, {}});
    // 600/2 rounds to 300, so both axes read 300 per inch when there is no unit tag.
    cases.push_back({order + "dpi_without_unit_is_inches",
                     tiff().Rational(0x011A, 300, 1).Rational(0x011B, 600, 2).Build(), 0,
                     {Unit::kPerInch, 300, 300}});
    // 118.5 rounds up by adding half the denominator: (1185 + 5) / 10 = 119.
    cases.push_back({order + "per_centimetre_rounded",
                     tiff().Rational(0x011A, 1185, 10).Rational(0x011B, 118, 1).Short(0x0128, 3).Build(),
                     0, {Unit::kPerCentimetre, 119, 118}});
    cases.push_back({order + "unit_1_is_an_aspect",
                     tiff().Rational(0x011A, 2, 1).Rational(0x011B, 1, 1).Short(0x0128, 1).Build(),
                     0, {Unit::kAspect, 2, 1}});
    cases.push_back({order + "unknown_unit_drops_the_resolution",
                     tiff().Rational(0x011A, 72, 1).Rational(0x011B, 72, 1).Short(0x0128, 7).Build(),
                     0, {}});
    cases.push_back({order + "zero_denominator_drops_the_resolution",
                     tiff().Rational(0x011A, 72, 0).Rational(0x011B, 72, 1).Build(), 0, {}});
    // A zero numerator rounds to 0, and no resolution is expected from it.
    cases.push_back({order + "zero_resolution_is_dropped",
                     tiff().Rational(0x011A, 0, 1).Rational(0x011B, 72, 1).Build(), 0, {}});
    cases.push_back({order + "one_axis_only_is_dropped", tiff().Rational(0x011A, 72, 1).Build(), 0, {}});
    // 0xFFFFFFF8 fails the 8-byte bounds check, while the orientation in the same directory still
    // reads as 3.
    cases.push_back({order + "rational_outside_the_block_is_dropped",
                     tiff().Raw(0x011A, 5, 1, 0xFFFFFFF8).Rational(0x011B, 72, 1).Short(0x0112, 3).Build(),
                     3, {}});
    // Dropping the last byte leaves the second rational's denominator one byte short of the block.
    cases.push_back({order + "rational_straddling_the_end_is_dropped",
                     [&] {
                       Bytes b = tiff().Rational(0x011A, 72, 1).Rational(0x011B, 72, 1).Build();
                       b.pop_back();
                       return b;
                     }(),
                     0, {}});
    // 2000 entries of 12 bytes run past the block, so the whole directory is rejected and even the
    // real orientation entry reads 0.
    cases.push_back({order + "entry_count_past_the_end_drops_the_block",
                     tiff().Short(0x0112, 6).ClaimEntries(2000).Build(), 0, {}});
  }
  Bytes not_tiff = TiffBuilder(false).Short(0x0112, 6).Build();
  // The block now starts "XI", which is neither byte order.
  not_tiff[0] = 'X';
  cases.push_back({"unknown_byte_order", not_tiff, 0, {}});
  Bytes bad_magic = TiffBuilder(true).Short(0x0112, 6).Build();
  // Byte 3 is the low byte of the big-endian magic, making it 43.
  bad_magic[3] = 43;
  cases.push_back({"wrong_magic", bad_magic, 0, {}});
  Bytes far_directory = TiffBuilder(true).Short(0x0112, 6).Build();
  // Byte 4 is the high byte of the big-endian IFD0 offset, turning 8 into 0x7F000008, far past the
  // block.
  far_directory[4] = 0x7F;
  cases.push_back({"directory_outside_the_block", far_directory, 0, {}});
  // Six bytes are fewer than the 8-byte header the reader needs.
  cases.push_back({"header_cut_short", Bytes{'M', 'M', 0, 42, 0, 0}, 0, {}});
  cases.push_back({"empty", Bytes{}, 0, {}});
  return cases;
}

class ExifReaderTest : public ::testing::TestWithParam<ExifCase> {};

TEST_P(ExifReaderTest, ReadsWhatIsSoundAndDropsTheRest) {
  const ExifCase& c = GetParam();
  const ExifFacts facts = ReadExif(c.block);
  EXPECT_EQ(facts.orientation, c.orientation);
  EXPECT_EQ(facts.resolution, c.resolution);
}

// Each case's name becomes its test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Blocks, ExifReaderTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ExifSegmentTest, NeedsTheExifPrefix) {
  Bytes segment = {'E', 'x', 'i', 'f', 0, 0};
  const Bytes block = TiffBuilder(false).Short(0x0112, 8).Build();
  segment.insert(segment.end(), block.begin(), block.end());
  EXPECT_EQ(ReadExifSegment(segment).orientation, 8);
  // A lowercase "e" breaks the prefix, and the bare block without any prefix is rejected as well.
  segment[0] = 'e';
  EXPECT_EQ(ReadExifSegment(segment).orientation, 0);
  EXPECT_EQ(ReadExifSegment(block).orientation, 0);
}

TEST(ExifWriterTest, WritesTheOrientationAloneAndReadsBack) {
  for (uint8_t orientation = 2; orientation <= 8; ++orientation) {
    const Bytes block = OrientationExif(orientation);
    // 26 bytes: 8 of header, 2 for the count, one 12-byte entry and 4 for the next-directory link.
    EXPECT_EQ(block.size(), 26u);
    EXPECT_EQ(ReadExif(block).orientation, orientation);
    EXPECT_EQ(ReadExifSegment(OrientationExifSegment(orientation)).orientation, orientation);
  }
  EXPECT_TRUE(OrientationExif(0).empty());
  EXPECT_TRUE(OrientationExif(1).empty());
  EXPECT_TRUE(OrientationExifSegment(9).empty());
}

}  // namespace
}  // namespace wt
