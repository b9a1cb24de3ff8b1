/*
 * Every read is first checked with Holds against the source's own Size. The base View reads
 * through ReadAt into the caller's storage, so its span lasts only as long as that storage is
 * unchanged. MemorySource returns spans of its own bytes and ignores the storage. WindowSource
 * adds its start to each offset and passes the call on to its base.
 */
#include "core/byte_source.h"

#include <cstring>

namespace wt {

std::span<const uint8_t> ByteSource::View(uint64_t offset, size_t length,
                                          std::vector<uint8_t>& storage) const {
  // Checked before the resize, so a length past the end never allocates storage.
  if (!Holds(offset, length)) return {};
  storage.resize(length);
  if (!ReadAt(offset, storage.data(), length)) return {};
  return storage;
}

bool MemorySource::ReadAt(uint64_t offset, uint8_t* dest, size_t length) const {
  if (!Holds(offset, length)) return false;
  if (length != 0) std::memcpy(dest, bytes_.data() + offset, length);
  return true;
}

std::span<const uint8_t> MemorySource::View(uint64_t offset, size_t length,
                                            std::vector<uint8_t>&) const {
  if (!Holds(offset, length)) return {};
  return bytes_.subspan(static_cast<size_t>(offset), length);
}

bool WindowSource::ReadAt(uint64_t offset, uint8_t* dest, size_t length) const {
  // Holds tests the window's own length first, so a read cannot reach base bytes outside the
  // window even when the base holds them.
  return Holds(offset, length) && base_.ReadAt(start_ + offset, dest, length);
}

std::span<const uint8_t> WindowSource::View(uint64_t offset, size_t length,
                                            std::vector<uint8_t>& storage) const {
  if (!Holds(offset, length)) return {};
  return base_.View(start_ + offset, length, storage);
}

}  // namespace wt
