// The least a program can do for what whitetrim does to a JPEG: decode it
// with libjpeg (integer IDCT, greyscale as RGB) into one RGB buffer, find the
// box of the pixels that are not pure white, and encode that box as
// whitetrim writes a JPEG from a JPEG: a YCbCr source's quantization tables
// and sampling with optimised Huffman tables (any other source at quality
// 100 with libjpeg's defaults), baseline not forced, every table written.
// jpeg_bench.sh sets whitetrim against it.
//
//   jpeg_reference INPUT OUTPUT [--sync] [--copy]
// --sync flushes the output to disk before closing it, as whitetrim does.
// --copy encodes from a copy of the box in fresh memory, as whitetrim's flow
// copies the trimmed picture into an image of its own before saving it.
// The pixel buffer is mapped with huge pages asked for, as whitetrim maps
// its pictures, so that the two differ in their work and not in the cost of
// first touching their memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

struct Box {
  size_t left, top, right, bottom;
};

JSAMPLE* MapPixels(size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) std::exit(1);
  madvise(memory, bytes, MADV_HUGEPAGE);
  return static_cast<JSAMPLE*>(memory);
}

bool IsWhite(const JSAMPLE* pixel) {
  return pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
}

// False when every pixel is white.
bool FindBox(const JSAMPLE* rgb, size_t width, size_t height, Box* box) {
  bool found = false;
  *box = {width, height, 0, 0};
  for (size_t y = 0; y < height; ++y) {
    const JSAMPLE* row = rgb + y * width * 3;
    size_t first = 0;
    while (first < width && IsWhite(row + 3 * first)) ++first;
    if (first == width) continue;
    size_t last = width - 1;
    while (IsWhite(row + 3 * last)) --last;
    if (!found) box->top = y;
    found = true;
    box->bottom = y;
    if (first < box->left) box->left = first;
    if (last > box->right) box->right = last;
  }
  return found;
}

// A YCbCr source's quantization tables and sampling.
struct SourceTables {
  bool kept = false;
  bool used[NUM_QUANT_TBLS] = {};
  unsigned int values[NUM_QUANT_TBLS][DCTSIZE2] = {};
  int h_sampling[3] = {}, v_sampling[3] = {}, table[3] = {};
};

SourceTables TablesOf(const jpeg_decompress_struct& source) {
  SourceTables tables;
  if (source.jpeg_color_space != JCS_YCbCr || source.num_components != 3) return tables;
  for (int slot = 0; slot < NUM_QUANT_TBLS; ++slot) {
    if (source.quant_tbl_ptrs[slot] == nullptr) continue;
    tables.used[slot] = true;
    for (int i = 0; i < DCTSIZE2; ++i) {
      tables.values[slot][i] = source.quant_tbl_ptrs[slot]->quantval[i];
    }
  }
  for (int c = 0; c < 3; ++c) {
    tables.h_sampling[c] = source.comp_info[c].h_samp_factor;
    tables.v_sampling[c] = source.comp_info[c].v_samp_factor;
    tables.table[c] = source.comp_info[c].quant_tbl_no;
  }
  tables.kept = true;
  return tables;
}

void UseTables(const SourceTables& tables, jpeg_compress_struct* compressor) {
  for (int slot = 0; slot < NUM_QUANT_TBLS; ++slot) {
    if (tables.used[slot]) {
      jpeg_add_quant_table(compressor, slot, tables.values[slot], 100, FALSE);
    }
  }
  for (int c = 0; c < 3; ++c) {
    compressor->comp_info[c].h_samp_factor = tables.h_sampling[c];
    compressor->comp_info[c].v_samp_factor = tables.v_sampling[c];
    compressor->comp_info[c].quant_tbl_no = tables.table[c];
  }
  compressor->optimize_coding = TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: jpeg_reference INPUT OUTPUT [--sync]\n");
    return 2;
  }
  bool sync = false;
  bool copy = false;
  for (int i = 3; i < argc; ++i) {
    sync = sync || std::strcmp(argv[i], "--sync") == 0;
    copy = copy || std::strcmp(argv[i], "--copy") == 0;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) return 1;
  jpeg_error_mgr errors;
  jpeg_decompress_struct decompressor;
  decompressor.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompressor);
  jpeg_stdio_src(&decompressor, in);
  jpeg_read_header(&decompressor, TRUE);
  decompressor.dct_method = JDCT_ISLOW;
  if (decompressor.jpeg_color_space == JCS_GRAYSCALE) decompressor.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decompressor);
  const size_t width = decompressor.output_width;
  const size_t height = decompressor.output_height;
  JSAMPLE* rgb = MapPixels(width * height * 3);
  while (decompressor.output_scanline < height) {
    JSAMPROW row = rgb + size_t{decompressor.output_scanline} * width * 3;
    jpeg_read_scanlines(&decompressor, &row, 1);
  }
  const SourceTables tables = TablesOf(decompressor);
  jpeg_finish_decompress(&decompressor);
  jpeg_destroy_decompress(&decompressor);
  std::fclose(in);

  Box box;
  if (!FindBox(rgb, width, height, &box)) return 1;
  const size_t box_width = box.right - box.left + 1;
  const size_t box_height = box.bottom - box.top + 1;
  size_t stride = width * 3;
  const JSAMPLE* first_row = rgb + (box.top * width + box.left) * 3;
  if (copy) {
    JSAMPLE* cropped = MapPixels(box_width * box_height * 3);
    for (size_t y = 0; y < box_height; ++y) {
      std::memcpy(cropped + y * box_width * 3, first_row + y * stride, box_width * 3);
    }
    first_row = cropped;
    stride = box_width * 3;
  }

  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  jpeg_compress_struct compressor;
  compressor.err = jpeg_std_error(&errors);
  errors.trace_level = -1;
  jpeg_create_compress(&compressor);
  jpeg_stdio_dest(&compressor, out);
  compressor.image_width = static_cast<JDIMENSION>(box_width);
  compressor.image_height = static_cast<JDIMENSION>(box_height);
  compressor.input_components = 3;
  compressor.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compressor);
  if (tables.kept) {
    UseTables(tables, &compressor);
  } else {
    jpeg_set_quality(&compressor, 100, FALSE);
  }
  jpeg_start_compress(&compressor, TRUE);
  while (compressor.next_scanline < compressor.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(first_row + compressor.next_scanline * stride);
    jpeg_write_scanlines(&compressor, &row, 1);
  }
  jpeg_finish_compress(&compressor);
  jpeg_destroy_compress(&compressor);
  if (sync && (std::fflush(out) != 0 || fsync(fileno(out)) != 0)) return 1;
  return std::fclose(out) == 0 ? 0 : 1;
}
