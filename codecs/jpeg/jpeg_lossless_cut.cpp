#include "codecs/jpeg/jpeg_lossless_cut.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "codecs/jpeg/jpeg_metadata.h"

namespace wt {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TransformHandle = std::unique_ptr<void, HandleCloser>;

struct TjBufferFreer {
  void operator()(unsigned char* bytes) const { tjFree(bytes); }
};
using TjBuffer = std::unique_ptr<unsigned char, TjBufferFreer>;

// What the transform's own header says of a file.
struct JpegFrame {
  int width = 0;
  int height = 0;
  int sampling = -1;  // TJSAMP_*, -1 when unusual
  int colour_space = -1;  // TJCS_*
};

Status TooLarge() {
  return Status(StatusCode::kTooLarge,
                "JPEG: a lossless cut would need more than the memory limit");
}

Status LibraryError(void* handle, StatusCode code) {
  return Status(code, std::string("JPEG: ") + tjGetErrorStr2(handle));
}

bool ReadFrame(void* handle, std::span<const uint8_t> bytes, JpegFrame* frame) {
  return tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                             &frame->width, &frame->height, &frame->sampling,
                             &frame->colour_space) == 0;
}

bool BoxInside(const Rect& box, const JpegFrame& frame) {
  return box.width > 0 && box.height > 0 && box.left >= 0 && box.top >= 0 &&
         int64_t{box.left} + box.width <= frame.width &&
         int64_t{box.top} + box.height <= frame.height;
}

// Bytes of DCT coefficients for `width` × `height` pixels: 128 a block, a
// block for 8 × 8 luma samples and two more for each chroma block's
// (bigger, subsampled) area.
uint64_t CoefficientBytes(int64_t width, int64_t height, const JpegFrame& frame) {
  const auto blocks_of = [](int64_t w, int64_t h, int block_w, int block_h) {
    return static_cast<uint64_t>((w + block_w - 1) / block_w) *
           static_cast<uint64_t>((h + block_h - 1) / block_h);
  };
  uint64_t blocks = blocks_of(width, height, 8, 8);
  if (frame.sampling != TJSAMP_GRAY) {
    blocks += 2 * blocks_of(width, height, tjMCUWidth[frame.sampling],
                            tjMCUHeight[frame.sampling]);
  }
  return blocks * DCTSIZE2 * sizeof(JCOEF);
}

// The length of the segment after the start of image when it is a JFIF
// APP0 (its marker included), else 0.
size_t LeadingJfifLength(std::span<const uint8_t> jpeg) {
  if (jpeg.size() < 2 + 4 + 5 || jpeg[2] != 0xFF || jpeg[3] != 0xE0) return 0;
  const size_t length = size_t{jpeg[4]} << 8 | jpeg[5];
  const uint8_t* name = &jpeg[6];
  if (length < 7 || 4 + length > jpeg.size() - 2 || name[0] != 'J' || name[1] != 'F' ||
      name[2] != 'I' || name[3] != 'F' || name[4] != 0) {
    return 0;
  }
  return 2 + length;
}

void AppendSegment(std::vector<uint8_t>* bytes, int marker, std::span<const uint8_t> payload) {
  const size_t length = payload.size() + 2;  // at most 65535: the segments are made so
  bytes->insert(bytes->end(), {0xFF, static_cast<uint8_t>(marker),
                               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  bytes->insert(bytes->end(), payload.begin(), payload.end());
}

// The start of image, then the JFIF header and the metadata's segments as
// EncodeJpeg writes them.
std::vector<uint8_t> OutputHead(const PictureMetadata& metadata) {
  std::vector<uint8_t> head = {0xFF, 0xD8};
  AppendSegment(&head, JPEG_APP0, JfifSegmentPayload(metadata.resolution));
  for (const JpegSegment& segment : JpegMetadataSegments(metadata)) {
    AppendSegment(&head, segment.marker, segment.payload);
  }
  return head;
}

// The box grown up and left to the block boundary at or before its corner.
Rect CutFrom(const Rect& box, int block_width, int block_height) {
  const int32_t left = box.left / block_width * block_width;
  const int32_t top = box.top / block_height * block_height;
  return Rect{left, top, box.left + box.width - left, box.top + box.height - top};
}

// The crop that covers the box from the iMCU boundary above and left of
// its top-left corner; or why this file and box are not cut.
Result<tjtransform> PlanCut(const JpegFrame& frame, const Rect& box, uint64_t file_bytes) {
  // CMYK and YCCK would lose how their samples are meant (the Adobe marker
  // is not copied); RGB files carry no JFIF header.
  if ((frame.colour_space != TJCS_YCbCr && frame.colour_space != TJCS_GRAY) ||
      frame.sampling < 0 || frame.sampling >= TJ_NUMSAMP) {
    return Result<tjtransform>(
        StatusCode::kUnsupported,
        "JPEG: only grey and YCbCr pictures of usual sampling are cut losslessly");
  }
  if (!BoxInside(box, frame)) {
    return Result<tjtransform>(StatusCode::kUnsupported,
                               "JPEG: the box is not inside the picture");
  }
  const int block_width = tjMCUWidth[frame.sampling];
  const int block_height = tjMCUHeight[frame.sampling];
  const uint64_t memory = file_bytes + CoefficientBytes(frame.width, frame.height, frame) +
                          CoefficientBytes(box.width + block_width, box.height + block_height,
                                           frame);
  if (memory > kJpegLosslessCutMaxMemory) return TooLarge();
  const Rect cut = CutFrom(box, block_width, block_height);
  tjtransform transform{};
  transform.r.x = cut.left;
  transform.r.y = cut.top;
  transform.r.w = cut.width;
  transform.r.h = cut.height;
  transform.op = TJXOP_NONE;
  transform.options = TJXOPT_CROP | TJXOPT_COPYNONE | TJXOPT_PERFECT;
  return transform;
}

// The transform's output with the metadata's segments in place of the
// JFIF header the library wrote.
Status WriteCut(std::span<const uint8_t> cut, const PictureMetadata& metadata,
                OutputFile& file) {
  const std::vector<uint8_t> head = OutputHead(metadata);
  const size_t rest = 2 + LeadingJfifLength(cut);
  if (!file.Write(head.data(), head.size()) ||
      !file.Write(cut.data() + rest, cut.size() - rest)) {
    return Status(StatusCode::kWriteFailed, "JPEG: the file could not be written");
  }
  return Status::Ok();
}

}  // namespace

std::optional<Rect> PlannedJpegCut(const JpegCoding& coding, const Rect& box) {
  if (box.left < 0 || box.top < 0) return std::nullopt;
  if (coding.colour_space == JpegCoding::ColourSpace::kGrey && coding.components.size() == 1) {
    return CutFrom(box, 8, 8);
  }
  // The transform's usual samplings: chroma at 1 × 1, luma at one of these.
  if (coding.colour_space != JpegCoding::ColourSpace::kYCbCr || coding.components.size() != 3 ||
      coding.components[1].h_sampling != 1 || coding.components[1].v_sampling != 1 ||
      coding.components[2].h_sampling != 1 || coding.components[2].v_sampling != 1) {
    return std::nullopt;
  }
  const int h = coding.components[0].h_sampling;
  const int v = coding.components[0].v_sampling;
  const bool usual = (h == 1 && v == 1) || (h == 2 && v == 1) || (h == 2 && v == 2) ||
                     (h == 1 && v == 2) || (h == 4 && v == 1);
  if (!usual) return std::nullopt;
  return CutFrom(box, 8 * h, 8 * v);
}

Result<Rect> CutJpegLosslesslyToFile(const ByteSource& source, const Rect& box,
                                     const PictureMetadata& metadata, OutputFile& file) {
  if (source.Size() > kJpegLosslessCutMaxMemory) return TooLarge();
  std::vector<uint8_t> storage;
  const std::span<const uint8_t> bytes =
      source.View(0, static_cast<size_t>(source.Size()), storage);
  if (bytes.size() != source.Size() || bytes.empty()) {
    return Result<Rect>(StatusCode::kDamaged, "JPEG: the file could not be read whole");
  }
  const TransformHandle handle(tjInitTransform());
  if (!handle) return Result<Rect>(StatusCode::kTooLarge, "JPEG: no memory for the transform");
  JpegFrame frame;
  if (!ReadFrame(handle.get(), bytes, &frame)) {
    return LibraryError(handle.get(), StatusCode::kDamaged);
  }
  Result<tjtransform> planned = PlanCut(frame, box, bytes.size());
  if (!planned.ok()) return planned.status();
  tjtransform& transform = planned.value();

  unsigned char* output = nullptr;
  unsigned long output_size = 0;
  // A warning (corrupt data the library would fill in) fails the cut: the
  // caller then writes the decoded pixels instead.
  const int failed =
      tjTransform(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), 1,
                  &output, &output_size, &transform, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS);
  const TjBuffer owned(output);
  if (failed != 0 || output == nullptr) return LibraryError(handle.get(), StatusCode::kDamaged);
  const std::span<const uint8_t> cut(output, output_size);
  JpegFrame written;
  if (!ReadFrame(handle.get(), cut, &written) || written.width != transform.r.w ||
      written.height != transform.r.h || cut.size() < 2 || cut[0] != 0xFF || cut[1] != 0xD8) {
    return Result<Rect>(StatusCode::kDamaged, "JPEG: the transform wrote an unexpected picture");
  }
  if (Status wrote = WriteCut(cut, metadata, file); !wrote.ok()) return wrote;
  return Rect{transform.r.x, transform.r.y, transform.r.w, transform.r.h};
}

}  // namespace wt
