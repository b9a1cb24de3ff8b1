// Fixtures for the JPEG codec's tests: pictures written with libjpeg itself,
// an independent decode with djpeg, marker parsing, a source that is not
// memory, a scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_source.h"
#include "tests/support/test_files.h"

namespace wt::test {

using Bytes = std::vector<uint8_t>;

// Samples top row first, `channels` a pixel, no padding.
struct Pixels {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 3;
  Bytes samples;
};

enum class Coding { kBaseline, kProgressive, kArithmetic };

struct JpegFixture {
  uint32_t width = 37;  // not a multiple of 4 or of 8
  uint32_t height = 29;
  int components = 3;  // 1 grey, 3 RGB, 4 CMYK; 2 makes an unknown space
  int luma_h = 2, luma_v = 2;  // sampling of the first component
  Coding coding = Coding::kBaseline;
  int quality = 90;
  bool ycck = false;          // 4 components stored as YCCK
  bool adobe_marker = true;   // for 4 components
  unsigned restart_rows = 0;
};

// The fixture's source samples: a smooth pattern with hard edges, `components`
// samples a pixel.
Pixels FixtureSamples(const JpegFixture& fixture);
// The samples compressed by libjpeg with the fixture's settings.
Bytes MakeJpeg(const JpegFixture& fixture);
// Compresses the given samples (RGB, grey or CMYK by channel count).
Bytes CompressSamples(const Pixels& picture, const JpegFixture& settings);

// The RGB pixels djpeg gives with the integer IDCT, or nothing when djpeg is
// missing or fails on the file.
std::optional<Pixels> DjpegPixels(const std::string& path);
bool DjpegAvailable();

// One marker segment: the marker byte after 0xFF and the segment's payload
// (after the length), up to and including the first start of scan.
struct Segment {
  uint8_t marker = 0;
  Bytes payload;
};
std::vector<Segment> ReadSegments(const Bytes& file);
// Every marker byte in the file, entropy-coded data skipped.
std::vector<uint8_t> AllMarkers(const Bytes& file);

// Starts with the start-of-image marker.
inline bool HasJpegPrefix(const Bytes& file) {
  return file.size() >= 2 && file[0] == 0xFF && file[1] == 0xD8;
}

// The bytes behind a source that is not memory: every read copies, as a
// file's would.
class CopyingSource final : public ByteSource {
 public:
  explicit CopyingSource(Bytes bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, uint8_t* dest, size_t length) const override {
    return MemorySource(bytes_).ReadAt(offset, dest, length);
  }

 private:
  Bytes bytes_;
};

using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// A file of the JPEG conformance suite.
std::string CorpusFile(const std::string& name);

}  // namespace wt::test
