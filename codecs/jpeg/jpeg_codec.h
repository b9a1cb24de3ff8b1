// JPEG files through libjpeg.
#pragma once

#include <cstdint>
#include <span>

#include "core/bitmap.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/picture_metadata.h"
#include "core/source_coding.h"
#include "core/status.h"
#include "core/byte_sink.h"

namespace wt {

// True when the bytes start with the start-of-image marker 0xFF 0xD8.
// Inline, as the dispatch asks it of every file.
inline bool HasJpegSignature(std::span<const uint8_t> head) {
  return head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8;
}

// The picture as 8-bit grey rows (kGrey8) for a one-component file, as
// 8-bit blue, green, red rows (kBgr8) for any other: YCbCr converted, CMYK
// and YCCK converted to RGB. Component counts
// other than 1, 3 and 4, sample precisions other than 8, progressive files
// of more scans than the limits allow for their size, a source longer than
// the pixel memory limit (kTooLarge) and a Huffman-coded file too short to
// hold its picture (kDamaged) are refused. The source is read only as far as
// the library asks, 64 KiB at a time. Damaged data the library fills in (a
// file cut short, corrupt entropy data) still gives a picture, with a
// warning, the rows no data reach copied rather than decoded; a library
// error is the cause, "JPEG: " and the library's text. The metadata holds
// the JFIF density (or EXIF's resolution where JFIF states none), an RGB ICC
// profile and the EXIF orientation; the coding holds the file's colour space,
// sampling factors and quantization tables.
Result<Picture> DecodeJpeg(const ByteSource& source, const Limits& limits);

// How a JPEG is written: at `quality` (0..100) with the library's defaults
// otherwise (4:2:0 colour), or, given the coding of a source JPEG that maps
// onto a JFIF file (grey or YCbCr), with the source's quantization tables
// and sampling factors and Huffman tables made for the picture; a grey
// source stays one grey component while the pixels are all grey. Pixels
// with alpha (or a palette entry, or a key) are written as they show over
// `background` (opaque).
struct JpegWriteSettings {
  int quality = 100;
  const JpegCoding* coding = nullptr;  // the source's, when it was a JPEG
  Colour background = kWhite;
};

// Writes the view, of any layout, as a JFIF file as the settings say, with
// the JFIF density, an APP1 holding only the orientation and the ICC profile
// of the metadata; the caller commits the file. 8-bit blue, green, red rows
// (8-bit grey ones for a grey file) go to the library as they are; any other
// layout as it shows (16-bit samples by their high byte, fewer bits spread
// over 0..255, palette entries looked up). A library error (a failed write,
// a side above 65500) is the cause.
Status EncodeJpeg(const BitmapView& view, const PictureMetadata& metadata, ByteSink& sink,
                  const JpegWriteSettings& settings);
// The same at a quality, for pictures that did not come from a JPEG.
Status EncodeJpeg(const BitmapView& view, const PictureMetadata& metadata, ByteSink& sink,
                  int quality);

}  // namespace wt
