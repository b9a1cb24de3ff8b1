/*
 * Connects libjpeg to a ByteSource for decoding and to a ByteSink for encoding through the
 * library's manager callbacks. Each record begins with the library's manager, so every callback
 * casts the library's pointer back to its record. Reading hands out blocks from a running offset,
 * and past the end it hands out a synthetic end-of-image marker. Writing fills a fixed block and
 * passes it to the sink when the block is full, and once more at termination.
 */
#include "codecs/jpeg/jpeg_byte_source.h"

#include <algorithm>
#include <span>

#include <jerror.h>

namespace wt {
namespace {

JpegByteReader* ReaderOf(j_decompress_ptr decompressor) {
  return reinterpret_cast<JpegByteReader*>(decompressor->src);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The library calls this each time its buffer runs out; returning TRUE with a non-empty buffer
// means the source never suspends.
boolean FillInputBuffer(j_decompress_ptr decompressor) {
  JpegByteReader* reader = ReaderOf(decompressor);
  const uint64_t size = reader->source->Size();
  if (reader->offset < size) {
    const auto wanted =
        static_cast<size_t>(std::min<uint64_t>(size - reader->offset, kJpegReadBlockBytes));
    // The library is only ever handed bytes that were read: a short read
    // means the file changed under us.
    const std::span<const uint8_t> read =
        reader->source->View(reader->offset, wanted, *reader->block);
    // short_read is set before ERREXIT jumps out, so the decoder can tell a source that shrank
    // from bad data.
    if (read.size() != wanted) {
      reader->short_read = true;
      ERREXIT(decompressor, JERR_FILE_READ);
    }
    reader->offset += wanted;
    reader->library.next_input_byte = read.data();
    reader->library.bytes_in_buffer = wanted;
    return TRUE;
  }
  // Every call past the end repeats the warning and hands over the same two-byte marker, so the
  // library always stops at an end-of-image.
  WARNMS(decompressor, JWRN_JPEG_EOF);
  reader->end_of_image[0] = 0xFF;
  reader->end_of_image[1] = JPEG_EOI;
  reader->library.next_input_byte = reader->end_of_image;
  reader->library.bytes_in_buffer = 2;
  return TRUE;
}

// For example, skipping 70000 bytes with 1000 buffered drops those 1000 and one 65536-byte block,
// then advances 3464 into the next block.
void SkipInputData(j_decompress_ptr decompressor, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& library = ReaderOf(decompressor)->library;
  auto left = static_cast<size_t>(count);
  while (left > library.bytes_in_buffer) {
    left -= library.bytes_in_buffer;
    FillInputBuffer(decompressor);
  }
  library.next_input_byte += left;
  library.bytes_in_buffer -= left;
}

}  // namespace

void JpegReadByteSource(j_decompress_ptr decompressor, JpegByteReader* reader,
                        const ByteSource& source, std::vector<uint8_t>* block) {
  *reader = {};
  reader->library.init_source = InitSource;
  reader->library.fill_input_buffer = FillInputBuffer;
  reader->library.skip_input_data = SkipInputData;
  reader->library.resync_to_restart = jpeg_resync_to_restart;
  reader->library.term_source = TermSource;
  reader->source = &source;
  reader->block = block;
  decompressor->src = &reader->library;
}

namespace {

JpegByteWriter* WriterOf(j_compress_ptr compressor) {
  return reinterpret_cast<JpegByteWriter*>(compressor->dest);
}

void InitDestination(j_compress_ptr compressor) {
  JpegByteWriter* writer = WriterOf(compressor);
  writer->library.next_output_byte = writer->block;
  writer->library.free_in_buffer = kJpegWriteBlockBytes;
}

// Writes the whole block regardless of free_in_buffer, then resets it through InitDestination.
boolean EmptyOutputBuffer(j_compress_ptr compressor) {
  JpegByteWriter* writer = WriterOf(compressor);
  // The library asks when the whole block is full.
  if (!writer->sink->Write(writer->block, kJpegWriteBlockBytes)) ERREXIT(compressor, JERR_FILE_WRITE);
  InitDestination(compressor);
  return TRUE;
}

void TermDestination(j_compress_ptr compressor) {
  JpegByteWriter* writer = WriterOf(compressor);
  // Flushes the partial tail: writing 40000 bytes gives two full 16384-byte blocks from
  // EmptyOutputBuffer and leaves 7232 bytes for here.
  const size_t used = kJpegWriteBlockBytes - writer->library.free_in_buffer;
  if (used != 0 && !writer->sink->Write(writer->block, used)) ERREXIT(compressor, JERR_FILE_WRITE);
}

}  // namespace

void JpegWriteByteSink(jpeg_compress_struct* compressor, JpegByteWriter* writer, ByteSink& sink) {
  writer->sink = &sink;
  writer->library.init_destination = InitDestination;
  writer->library.empty_output_buffer = EmptyOutputBuffer;
  writer->library.term_destination = TermDestination;
  compressor->dest = &writer->library;
}

}  // namespace wt
