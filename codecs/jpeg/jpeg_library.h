// How the codec meets libjpeg: the error managers, the bound on a
// progressive file's scans, the data source that reads a ByteSource, the
// destination that writes a ByteSink, what a header tells of its coding, and
// the sample rows the library delivers turned into blue, green, red.
//
// Errors. Every library error is contained: the error exit copies the
// library's formatted message into the operation's JpegErrorReport, which
// the library object's client_data names (set before the object is
// created), and jumps back to the report's recovery point. Nothing is ever
// written to standard error; the caller turns the report into a Status.
// The decoder keeps the warnings (the library's notices of negative level)
// for the user, each distinct text once: those that mean pixels were filled
// in (data cut short or corrupt) as kJpegDamagedWarning, any other as the
// library's own text. The encoder ignores them.
//
// Each operation (a decode, an encode, a cut) has exactly one recovery
// point, and owns every record named here in a context made before it, so
// that nothing with a destructor is made while the library can jump.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/byte_sink.h"
#include "core/byte_source.h"
#include "core/source_coding.h"
#include "core/status.h"

namespace wt {

// ---- Errors and warnings ----

// The warning for a picture whose data the library had to fill in.
inline constexpr char kJpegDamagedWarning[] = "damaged JPEG data; the missing part is filled";

// Room for one formatted library message (the library's JMSG_LENGTH_MAX).
inline constexpr size_t kJpegMessageLength = 200;

// Past this many distinct warnings a picture's further ones are dropped
// (the damaged warning excepted): a damaged file can raise one per marker,
// and a list that long tells the user nothing more.
inline constexpr size_t kJpegMaxWarnings = 8;

// This codec's own message for the library's error exit, above the
// library's codes: a progressive file of more scans than its limit (the
// limit is the message's first number parameter).
inline constexpr int kJpegTooManyScans = 1000;

// What one operation's error manager reports back.
struct JpegErrorReport {
  std::jmp_buf recovery{};  // where a library error lands
  int error_code = 0;       // the library's message code of that error
  char error_text[kJpegMessageLength] = {};
  std::vector<std::string> warnings;  // distinct, in the order first raised
};

// Never returns into the library: keeps the message, then long-jumps to the
// report's recovery point.
[[noreturn]] void JpegErrorExit(j_common_ptr object);

// The standard manager with the error exit above, warnings kept in the
// report, and nothing written anywhere.
jpeg_error_mgr* JpegDecoderErrors(jpeg_error_mgr* manager);

// The standard manager with trace level -1, the error exit above, warnings
// counted only, and nothing written anywhere.
jpeg_error_mgr* JpegEncoderErrors(jpeg_error_mgr* manager);

// True for the warnings that mean the library filled in pixels: the data
// ended early or its entropy-coded part is corrupt.
bool IsDamagedDataWarning(int message_code);

// The report's error as a Status: "JPEG: " and the library's text, with a
// code by the kind of error (a file of a kind not read is kUnsupported, a
// picture beyond a limit kTooLarge); `otherwise` for every other error.
Status JpegErrorStatus(const JpegErrorReport& report, StatusCode otherwise);

// ---- The scans of a progressive file ----
//
// A progressive file may carry any number of scans, and the library decodes
// every one of them before the first row comes out: a small file could keep
// it busy without end. Each scan costs a pass over the picture, so the bound
// shrinks as the picture grows. Past it the operation ends as on a library
// error (kJpegTooManyScans).

// Far more scans than any encoder writes for one picture.
inline constexpr int kJpegMaxScans = 500;
// Still more than the usual progressive scripts (six to ten scans), for
// pictures so large that the budget would allow fewer.
inline constexpr int kJpegMinScans = 32;

// The scans accepted for a picture of width × height, given a budget of
// scans times pixels (Limits::jpeg_scan_budget).
int JpegScanLimit(uint32_t width, uint32_t height, uint64_t budget);

// Installs the limit as the decompressor's progress monitor (its record from
// the permanent pool). Call after the decompressor is created.
void JpegLimitScans(j_decompress_ptr decompressor, uint64_t budget);

// ---- Reading a ByteSource ----
//
// The library gets the file's bytes as it asks for them, a block at a time,
// so a file costs what the library reads of it (up to its end-of-image
// marker), never its length.

// What one request of the library reads at most.
inline constexpr size_t kJpegReadBlockBytes = size_t{64} << 10;

// The source's record, owned (with the block it reads into) by the
// operation's context; nothing in it has a destructor the library could skip.
struct JpegByteReader {
  jpeg_source_mgr library{};  // first, so the library's pointer is ours too
  const ByteSource* source = nullptr;
  uint64_t offset = 0;  // the next byte to hand over
  std::vector<uint8_t>* block = nullptr;  // capacity kJpegReadBlockBytes
  bool short_read = false;  // the source delivered fewer bytes than its size
  JOCTET end_of_image[2]{};
};

// Has the decompressor read `source` from its start through `reader`; the
// source, the reader and `block` (whose capacity is at least
// kJpegReadBlockBytes, so reading into it never allocates) must outlive the
// decompressor. A memory source's bytes are handed over where they are;
// any other is read into the block. Past the source's end, every request gets
// the library's premature-end warning and an end-of-image marker, so a file
// cut short still decodes to its last row with the library's filling; the
// source never suspends. A source that delivers fewer bytes than its size
// (it shrank while being read) is a library error, with short_read set.
void JpegReadByteSource(j_decompress_ptr decompressor, JpegByteReader* reader,
                        const ByteSource& source, std::vector<uint8_t>* block);

// ---- Writing a ByteSink ----

// What the library hands the sink at once.
inline constexpr size_t kJpegWriteBlockBytes = size_t{16} << 10;

// The destination's record, owned by the operation's context beside the
// compressor; nothing in it has a destructor.
struct JpegByteWriter {
  jpeg_destination_mgr library{};  // first, so the library's pointer is ours too
  ByteSink* sink = nullptr;
  JOCTET block[kJpegWriteBlockBytes];
};

// Has the compressor write into `sink` through `writer`, both of which must
// outlive it. A write the sink refuses is the library's JERR_FILE_WRITE, as
// for a stdio file.
void JpegWriteByteSink(j_compress_ptr compressor, JpegByteWriter* writer, ByteSink& sink);

// ---- What a header tells of the coding ----

// The colour space, sampling factors and quantization tables of the
// decompressor's header; call after jpeg_read_header. Calls nothing that can
// jump. Tables a component names but the header did not define (a
// progressive file may define them later) are left out.
JpegCoding ReadJpegCoding(const jpeg_decompress_struct& decompressor);

// ---- Delivered samples as blue, green, red ----

// Moves `width` pixels of delivered samples into `target`, writing exactly
// width × 3 bytes; reads only the samples the library delivered for them.
using JpegCopyOperation = void (*)(const uint8_t* samples, uint8_t* target, uint32_t width);

// Red, green, blue samples (3 a pixel) to blue, green, red, for a library
// that cannot deliver blue, green, red itself.
void JpegCopyRow(const uint8_t* samples, uint8_t* target, uint32_t width);

// Cyan, magenta, yellow, black samples (4 a pixel) to blue, green, red. Files
// with an Adobe marker carry the samples inverted (255 is no ink); others
// carry them plain (255 is full ink).
void JpegCopyAdobeCmykRow(const uint8_t* samples, uint8_t* target, uint32_t width);
void JpegCopyPlainCmykRow(const uint8_t* samples, uint8_t* target, uint32_t width);

}  // namespace wt
