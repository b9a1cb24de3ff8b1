// Makes the pictures of the PNG benchmark, as ordinary PNG files (libpng's
// default filters and compression):
//   scan  4960 x 7016 (A4 at 600 dpi): white margins, lines of dark "words"
//         with grey edges, and a photo block in the middle of the page;
//   photo 4000 x 3000: smooth colour with sensor-like noise and a thin white
//         border.
// Usage: png_bench_picture scan|photo OUTPUT.png
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A small fast generator: the pictures only need to look busy.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15u;
  uint32_t Next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state >> 33);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // top row first, 3 bytes a pixel
  uint8_t* At(uint32_t x, uint32_t y) { return &rgb[(size_t{y} * width + x) * 3]; }
};

void PaintPhoto(Picture& picture, uint32_t left, uint32_t top, uint32_t right,
                uint32_t bottom, Random& random) {
  for (uint32_t y = top; y < bottom; ++y) {
    for (uint32_t x = left; x < right; ++x) {
      const double u = x * 0.0031, v = y * 0.0027;
      const double base[3] = {128 + 90 * std::sin(u + 2 * v), 120 + 80 * std::cos(1.3 * u - v),
                              110 + 70 * std::sin(0.7 * u * v + 1)};
      uint8_t* pixel = picture.At(x, y);
      for (int c = 0; c < 3; ++c) {
        const double value = base[c] + static_cast<double>(random.Below(17)) - 8;
        pixel[c] = static_cast<uint8_t>(value < 0 ? 0 : value > 254 ? 254 : value);
      }
    }
  }
}

Picture MakeScan() {
  Picture page{4960, 7016, {}};
  page.rgb.assign(size_t{page.width} * page.height * 3, 0xFF);
  Random random;
  const uint32_t left = 420, right = 4540, top = 520, bottom = 6480;
  for (uint32_t line = top; line + 70 < bottom; line += 105) {
    if (line > 2800 && line < 4200) continue;  // room for the photo
    uint32_t x = left;
    while (x < right) {
      const uint32_t word = 60 + random.Below(340);
      const uint32_t end = x + word < right ? x + word : right;
      for (uint32_t y = line; y < line + 70; ++y) {
        for (uint32_t px = x; px < end; ++px) {
          const uint32_t r = random.Below(100);
          if (r < 55) continue;  // paper between the strokes
          const uint8_t ink = r < 85 ? 20 + static_cast<uint8_t>(random.Below(40))
                                     : 120 + static_cast<uint8_t>(random.Below(120));
          std::memset(page.At(px, y), ink, 3);
        }
      }
      x = end + 40 + random.Below(30);
    }
  }
  PaintPhoto(page, 900, 2850, 4100, 4150, random);
  return page;
}

Picture MakePhoto() {
  Picture photo{4000, 3000, {}};
  photo.rgb.assign(size_t{photo.width} * photo.height * 3, 0xFF);
  Random random;
  PaintPhoto(photo, 40, 40, photo.width - 40, photo.height - 40, random);
  return photo;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "scan") != 0 && std::strcmp(argv[1], "photo") != 0)) {
    std::fprintf(stderr, "usage: png_bench_picture scan|photo OUTPUT.png\n");
    return 2;
  }
  const Picture picture = std::strcmp(argv[1], "scan") == 0 ? MakeScan() : MakePhoto();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, argv[2], 0, picture.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "png_bench_picture: %s\n", image.message);
    return 1;
  }
  return 0;
}
