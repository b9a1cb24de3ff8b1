/*
 * Gives libjpeg one block of memory as its input through a source record that begins with the
 * library's jpeg_source_mgr, so the decompressor's src pointer can be cast back to the whole
 * record. JpegMemorySource allocates the record once, then resets it. FillInputBuffer then hands
 * over the whole block on its first call. Every later call gives a warning and a two-byte
 * end-of-image marker. SkipInputData moves through the buffer and calls FillInputBuffer whenever a
 * skip runs past what is left.
 */
#include "codecs/jpeg/jpeg_memory_source.h"

#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace wt {
namespace {

struct MemorySource {
  jpeg_source_mgr library;  // first, so the library's pointer is ours too
  const JOCTET* data;
  size_t size;
  // Set once the block has been handed over; from then on every refill yields only the
  // end-of-image marker.
  bool delivered;
  // Held in the record, which lives in the permanent pool, so the pointer the library is given
  // stays valid after the refill returns.
  JOCTET end_of_image[2];
};

MemorySource* SourceOf(j_decompress_ptr decompressor) {
  return reinterpret_cast<MemorySource*>(decompressor->src);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr decompressor) {
  MemorySource* source = SourceOf(decompressor);
  // An empty block (size 0) goes straight to the end-of-image path on the first request.
  if (!source->delivered && source->size > 0) {
    source->delivered = true;
    source->library.next_input_byte = source->data;
    source->library.bytes_in_buffer = source->size;
    return TRUE;
  }
  source->delivered = true;
  WARNMS(decompressor, JWRN_JPEG_EOF);
  source->end_of_image[0] = 0xFF;
  source->end_of_image[1] = JPEG_EOI;
  source->library.next_input_byte = source->end_of_image;
  source->library.bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr decompressor, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& library = SourceOf(decompressor)->library;
  auto left = static_cast<size_t>(count);
  // Past the end each refill adds 2 bytes. With 3 bytes buffered and a skip of 10, the loop leaves
  // 7, 5, 3 and then 1 byte to skip, warning three times. It stops one byte into the last marker.
  while (left > library.bytes_in_buffer) {
    left -= library.bytes_in_buffer;
    FillInputBuffer(decompressor);
  }
  library.next_input_byte += left;
  library.bytes_in_buffer -= left;
}

}  // namespace

void JpegMemorySource(j_decompress_ptr decompressor, const uint8_t* data,
                      size_t size) {
  // A decompressor that already has a source keeps its record; only the fields below are reset.
  if (decompressor->src == nullptr) {
    void* memory = (*decompressor->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT,
        sizeof(MemorySource));
    decompressor->src = &static_cast<MemorySource*>(memory)->library;
  }
  MemorySource* source = SourceOf(decompressor);
  source->library.init_source = InitSource;
  source->library.fill_input_buffer = FillInputBuffer;
  source->library.skip_input_data = SkipInputData;
  source->library.resync_to_restart = jpeg_resync_to_restart;
  source->library.term_source = TermSource;
  // An empty buffer makes the library's first read call FillInputBuffer, which delivers the block.
  source->library.next_input_byte = nullptr;
  source->library.bytes_in_buffer = 0;
  source->data = data;
  source->size = size;
  source->delivered = false;
}

}  // namespace wt
