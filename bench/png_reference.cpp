// The yardstick of the PNG benchmark: the least a program can do to trim a
// PNG's white margin with libpng. It decodes the picture into one buffer
// (8-bit blue, green, red, as whitetrim asks libpng for), finds the smallest
// rectangle holding every pixel that is not pure white, and writes that
// rectangle with whitetrim's settings (compression level 9, rows unfiltered,
// IHDR, IDAT, IEND). By default the rows are handed to libpng straight out
// of the decoded picture; with --copy the rectangle is first copied into a
// picture of its own, as an editor's crop would.
// Usage: png_reference [--copy] INPUT.png OUTPUT.png
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStructs() { png_destroy_read_struct(&png, &info, nullptr); }
};
struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStructs() { png_destroy_write_struct(&png, &info); }
};

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  size_t stride = 0;
  std::unique_ptr<uint8_t[]> pixels;  // top row first
  const uint8_t* Row(uint32_t y) const { return pixels.get() + y * stride; }
};

struct Box {
  uint32_t left, top, right, bottom;  // inclusive
};

bool ReadHeader(png_structp png, png_infop info, std::FILE* file) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  return true;
}

bool ReadRows(png_structp png, png_infop info, Picture* picture) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int colour_type = png_get_color_type(png, info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_set_strip_16(png);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < picture->height; ++y) {
      png_bytep row = picture->pixels.get() + y * picture->stride;
      png_read_rows(png, &row, nullptr, 1);
    }
  }
  return true;
}

bool Decode(const char* path, Picture* picture) {
  FilePtr file(std::fopen(path, "rb"));
  if (!file) return false;
  ReadStructs read;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (read.png == nullptr) return false;
  read.info = png_create_info_struct(read.png);
  if (read.info == nullptr || !ReadHeader(read.png, read.info, file.get())) return false;
  picture->width = png_get_image_width(read.png, read.info);
  picture->height = png_get_image_height(read.png, read.info);
  picture->stride = size_t{picture->width} * 3;
  picture->pixels.reset(new uint8_t[picture->stride * picture->height]);
  return ReadRows(read.png, read.info, picture);
}

bool IsWhite(const uint8_t* pixel) {
  return pixel[0] == 0xFF && pixel[1] == 0xFF && pixel[2] == 0xFF;
}

// False for a blank picture.
bool FindBox(const Picture& picture, Box* box) {
  bool found = false;
  for (uint32_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.Row(y);
    uint32_t first = 0;
    while (first < picture.width && IsWhite(row + first * 3)) ++first;
    if (first == picture.width) continue;
    uint32_t last = picture.width - 1;
    while (IsWhite(row + last * 3)) --last;
    if (!found) *box = {first, y, last, y};
    found = true;
    if (first < box->left) box->left = first;
    if (last > box->right) box->right = last;
    box->bottom = y;
  }
  return found;
}

// The rectangle of the picture as a picture of its own.
Picture Copy(const Picture& picture, const Box& box) {
  Picture cropped;
  cropped.width = box.right - box.left + 1;
  cropped.height = box.bottom - box.top + 1;
  cropped.stride = size_t{cropped.width} * 3;
  cropped.pixels.reset(new uint8_t[cropped.stride * cropped.height]);
  for (uint32_t y = 0; y < cropped.height; ++y) {
    std::memcpy(cropped.pixels.get() + y * cropped.stride,
                picture.Row(box.top + y) + size_t{box.left} * 3, cropped.stride);
  }
  return cropped;
}

bool WriteRows(png_structp png, png_infop info, std::FILE* file, const Picture& picture,
               const Box& box) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, box.right - box.left + 1, box.bottom - box.top + 1, 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_set_bgr(png);
  png_write_info(png, info);
  for (uint32_t y = box.top; y <= box.bottom; ++y) {
    png_write_row(png, picture.Row(y) + size_t{box.left} * 3);
  }
  png_write_end(png, info);
  return true;
}

bool Encode(const char* path, const Picture& picture, const Box& box) {
  FilePtr file(std::fopen(path, "wb"));
  if (!file) return false;
  WriteStructs write;
  write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (write.png == nullptr) return false;
  write.info = png_create_info_struct(write.png);
  if (write.info == nullptr || !WriteRows(write.png, write.info, file.get(), picture, box)) {
    return false;
  }
  return std::fclose(file.release()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool copy = argc == 4 && std::strcmp(argv[1], "--copy") == 0;
  if (argc != 3 && !copy) {
    std::fprintf(stderr, "usage: png_reference [--copy] INPUT.png OUTPUT.png\n");
    return 2;
  }
  const char* input = argv[argc - 2];
  const char* output = argv[argc - 1];
  Picture picture;
  Box box{};
  if (!Decode(input, &picture)) {
    std::fprintf(stderr, "png_reference: cannot read %s\n", input);
    return 1;
  }
  if (!FindBox(picture, &box)) {
    std::fprintf(stderr, "png_reference: blank picture\n");
    return 1;
  }
  bool written;
  if (copy) {
    const Picture cropped = Copy(picture, box);
    picture = Picture();  // the source is no longer needed
    written = Encode(output, cropped, Box{0, 0, cropped.width - 1, cropped.height - 1});
  } else {
    written = Encode(output, picture, box);
  }
  if (!written) {
    std::fprintf(stderr, "png_reference: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
