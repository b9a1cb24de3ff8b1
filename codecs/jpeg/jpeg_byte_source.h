// The data source through which the decoder hands a picture file to
// libjpeg: the library gets the file's bytes as it asks for them, a block at
// a time, so a file costs what the library reads of it (up to its
// end-of-image marker), never its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE
#include <vector>

#include <jpeglib.h>

#include "core/byte_sink.h"
#include "core/byte_source.h"

namespace wt {

// What one request of the library reads at most.
inline constexpr size_t kJpegReadBlockBytes = size_t{64} << 10;

// The source's record. The decoder owns it (with the block it reads into)
// in its context, made before the recovery point; nothing in it has a
// destructor the library could skip.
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
void JpegReadByteSource(jpeg_decompress_struct* decompressor, JpegByteReader* reader,
                        const ByteSource& source, std::vector<uint8_t>* block);

// What the library hands the sink at once.
inline constexpr size_t kJpegWriteBlockBytes = size_t{16} << 10;

// The destination's record, owned by the encoder's context beside the
// compressor; nothing in it has a destructor.
struct JpegByteWriter {
  jpeg_destination_mgr library{};  // first, so the library's pointer is ours too
  ByteSink* sink = nullptr;
  JOCTET block[kJpegWriteBlockBytes];
};

// Has the compressor write into `sink` through `writer`, both of which must
// outlive it. A write the sink refuses is the library's JERR_FILE_WRITE, as
// for a stdio file.
void JpegWriteByteSink(jpeg_compress_struct* compressor, JpegByteWriter* writer, ByteSink& sink);

}  // namespace wt
