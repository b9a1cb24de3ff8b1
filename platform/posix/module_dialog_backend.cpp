/*
 * Shows dialogs through a shared module that is loaded with dlopen. Start loads the module once
 * and starts its toolkit, and the later calls do nothing unless that succeeded. OpenFile passes
 * the filters as C records from ModuleFilterRecords and gets the chosen path back through a
 * callback.
 */
#include "platform/posix/module_dialog_backend.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/dialog_module.h"

#ifndef WHITETRIM_INSTALLED_MODULE_DIR
// This default is relative to the executable's folder and is appended after it.
#define WHITETRIM_INSTALLED_MODULE_DIR "../lib/whitetrim"
#endif

namespace wt {
namespace {

struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// The running program's own file, symbolic links resolved.
std::string ExecutablePath() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // readlink does not add a terminator, and a result that fills the whole buffer may be cut short,
  // so both cases give an empty path.
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
  path.resize(static_cast<size_t>(length));
  return path;
}

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

class ModuleBackend final : public DialogBackend {
 public:
  bool Start() override {
    // Loading is tried once, and the outcome is cached for every later call.
    if (!tried_) {
      tried_ = true;
      started_ = Load() && module_->start() == 1;
    }
    return started_;
  }

  std::string OpenFile(const std::string& title, const std::vector<FileFilter>& filters,
                       size_t preselected) override {
    if (!started_) return {};
    const ModuleFilterRecords records(filters);
    std::string chosen;
    // The lambda captures nothing, so it converts to the module's plain function pointer; the
    // string comes back through `context`.
    const auto take = [](void* context, const char* path) {
      static_cast<std::string*>(context)->assign(path);
    };
    // Only a return value of 1 counts as a choice; anything else yields an empty string.
    if (module_->open_file(title.c_str(), records.data(), records.size(),
                           static_cast<uint32_t>(preselected), take, &chosen) != 1) {
      return {};
    }
    return chosen;
  }

  bool MessageBox(const std::string& title, const std::string& text) override {
    return started_ && module_->message_box(title.c_str(), text.c_str()) == 1;
  }

 private:
  bool Load() {
    // Without a display the toolkit could not start: spare loading it.
    if (!HasDisplay()) return false;
    for (const std::string& candidate : DialogModuleCandidates(ExecutablePath())) {
      // A missing candidate is skipped, but the first one that exists decides the result: if it
      // fails to load, the search ends there.
      if (access(candidate.c_str(), F_OK) != 0) continue;
      // The toolkit cannot be unloaded safely once started: keep it mapped.
      library_.reset(dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
      if (library_ == nullptr) return false;
      auto entry = reinterpret_cast<DialogModuleEntry>(dlsym(library_.get(), kDialogModuleEntry));
      module_ = entry != nullptr ? entry() : nullptr;
      // A module with another version is refused, because its records might not match these.
      return module_ != nullptr && module_->version == kDialogModuleVersion;
    }
    return false;
  }

  bool tried_ = false;
  bool started_ = false;
  LibraryHandle library_;
  const DialogModule* module_ = nullptr;
};

}  // namespace

// A function-local static, created on first use and shared by every caller.
DialogBackend& ModuleDialogBackend() {
  static ModuleBackend backend;
  return backend;
}

DialogBackend& SystemDialogBackend() { return ModuleDialogBackend(); }

std::vector<std::string> DialogModuleCandidates(std::string_view executable_path) {
  const size_t slash = executable_path.rfind('/');
  // A path without a slash gives no folder, and so no candidates.
  if (slash == std::string_view::npos) return {};
  const std::string folder(executable_path.substr(0, slash + 1));
  return {folder + kDialogModuleFileName,
          folder + WHITETRIM_INSTALLED_MODULE_DIR + "/" + kDialogModuleFileName};
}

ModuleFilterRecords::ModuleFilterRecords(const std::vector<FileFilter>& filters) {
  patterns_.reserve(filters.size());
  records_.reserve(filters.size());
  for (const FileFilter& filter : filters) {
    // Each record keeps a pointer to its own inner list's array, and that list is not added to
    // after the record is taken.
    std::vector<const char*>& texts = patterns_.emplace_back();
    for (const std::string& pattern : filter.patterns) texts.push_back(pattern.c_str());
    records_.push_back(
        {filter.description.c_str(), texts.data(), static_cast<uint32_t>(texts.size())});
  }
}

}  // namespace wt
