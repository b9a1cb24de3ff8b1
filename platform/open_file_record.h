// What the open-file dialog is asked to do and where it writes its answer.
//
// A plain C record, so the dialog module (a separate shared object) reads
// the same layout as the program; `size` says which layout the caller has.
#pragma once

#include <cstdint>

namespace wt {

// Flags of an OpenFileRecord.
inline constexpr uint32_t kOpenFileHideReadOnly = 0x4;    // no read-only choice
inline constexpr uint32_t kOpenFileNoChangeDir = 0x8;     // working directory kept
inline constexpr uint32_t kOpenFilePathMustExist = 0x800; // the folder must exist
inline constexpr uint32_t kOpenFileExplorer = 0x80000;    // the modern dialog
// What AskOpenFileName asks for; a file that does not exist may be chosen.
inline constexpr uint32_t kAskOpenFileFlags =
    kOpenFileExplorer | kOpenFilePathMustExist | kOpenFileNoChangeDir | kOpenFileHideReadOnly;

extern "C" {

struct OpenFileRecord {
  uint32_t size;           // sizeof(OpenFileRecord)
  uint32_t owner;          // the owner window's handle, or 0
  const char* filter;      // "description\0pattern\0...\0\0", or null
  uint32_t filter_index;   // 1 for the first filter
  char* file;              // in: the initial name; out: the chosen path
  uint32_t max_file;       // bytes at `file`, its terminating zero included
  const char* initial_dir; // null: none given; empty: the working directory
  const char* title;
  uint32_t flags;
};

}  // extern "C"

}  // namespace wt
