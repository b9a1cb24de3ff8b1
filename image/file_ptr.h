// An open stdio stream with one owner: closed when its owner goes.
#pragma once

#include <cstdio>
#include <memory>

namespace wt {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace wt
