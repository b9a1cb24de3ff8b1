// A small ICC profile that libpng accepts: a version 2 display profile
// header with the given colour space ("RGB ", "GRAY", "CMYK"), a D50
// illuminant and an empty tag table, padded to `size` bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace wt::testing {

inline std::vector<uint8_t> MakeIccProfile(const char colour_space[4], size_t size = 132) {
  std::vector<uint8_t> profile(size < 132 ? 132 : size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) profile[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put32(0, static_cast<uint32_t>(profile.size()));
  put32(8, 0x02100000);  // version 2.1
  std::memcpy(&profile[12], "mntr", 4);
  std::memcpy(&profile[16], colour_space, 4);
  std::memcpy(&profile[20], "XYZ ", 4);
  std::memcpy(&profile[36], "acsp", 4);
  put32(68, 0x0000F6D6);  // D50: X 0.9642, Y 1.0, Z 0.8249
  put32(72, 0x00010000);
  put32(76, 0x0000D32D);
  // Something that tells one profile from another after the tag count.
  for (size_t i = 132; i < profile.size(); ++i) profile[i] = static_cast<uint8_t>(i * 7);
  return profile;
}

}  // namespace wt::testing
