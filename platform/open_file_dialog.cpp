/*
 * Asks the user for a file to open through the current dialog backend, and returns the chosen
 * path, or an empty string on cancel or failure. AskOpenFileName turns the "|"-separated pattern
 * into a double-zero-terminated filter list and splits the default file into an initial folder and
 * a name. Results go into the shared static file-name buffer. It fills an OpenFileRecord that
 * points at these blocks, then shows the dialog while the program's other windows are locked.
 */
#include <cstring>
#include <new>

#include "platform/dialog_backend.h"
#include "platform/dialogs.h"
#include "platform/open_file_texts.h"
#include "platform/window_locking.h"

namespace wt {
namespace {

// A zero-filled block two bytes longer than `text`, holding a copy of it.
std::unique_ptr<char[]> PaddedCopyOf(const char* text) {
  const size_t length = std::strlen(text);
  // The trailing "()" zero-fills the block, so the two extra bytes give the copy the double zero
  // terminator that a filter list needs.
  std::unique_ptr<char[]> block(new (std::nothrow) char[length + 2]());
  if (block != nullptr) std::memcpy(block.get(), text, length);
  return block;
}

}  // namespace

char* FileNameBuffer() {
  // There is one buffer for the whole program; each AskOpenFileName call clears it before use.
  static char buffer[kFileNameBufferSize];
  return buffer;
}

bool IsValidFileName(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  for (const char* at = name; *at != '\0'; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    // Bytes below 0x20 are refused, as are the quote, backslash, asterisk, slash, colon, angle
    // brackets, question mark and bar.
    if (byte < 0x20 || std::strchr("\"\\*/:<>?|", byte) != nullptr) return false;
  }
  return true;
}

std::unique_ptr<char[]> MakeFilterText(const char* pattern) {
  std::unique_ptr<char[]> filter = PaddedCopyOf(pattern != nullptr ? pattern : "");
  if (filter == nullptr) return nullptr;
  for (char* at = filter.get(); *at != '\0'; ++at) {
    if (*at == '|') *at = '\0';
  }
  return filter;
}

std::unique_ptr<char[]> SplitDefaultFile(const char* default_file, char* file,
                                         size_t file_size) {
  std::unique_ptr<char[]> directory = PaddedCopyOf(default_file);
  if (directory == nullptr) return nullptr;
  char* name = directory.get();
  // The scan stops at i == 2, so a backslash at index 0 never splits. For "C:\a.png" it stops at
  // index 2, leaving the folder "C:" and the name "a.png". For "\x" there is no split, and the
  // backslash then makes the name invalid.
  for (size_t i = std::strlen(directory.get()); i > 1; --i) {
    if (directory[i - 1] == '\\') {
      directory[i - 1] = '\0';
      name = &directory[i];
      break;
    }
  }
  // Cutting the name short would name another file: one that does not fit
  // is dropped like an invalid one.
  const size_t length = std::strlen(name);
  if (length < file_size) std::memcpy(file, name, length + 1);
  // Runs only after the copy on the line above, because `name` points into the same block when
  // there was no split.
  if (name == directory.get()) directory[0] = '\0';
  if (length >= file_size || !IsValidFileName(file)) std::memset(file, 0, file_size);
  return directory;
}

std::string AskOpenFileName(const char* title, const char* default_file,
                            const char* pattern, int pattern_position) {
  char* const file = FileNameBuffer();
  std::memset(file, 0, kFileNameBufferSize);

  const std::unique_ptr<char[]> filter = MakeFilterText(pattern);
  if (filter == nullptr) return {};
  std::unique_ptr<char[]> directory;
  if (default_file != nullptr) {
    directory = SplitDefaultFile(default_file, file, kFileNameBufferSize);
    if (directory == nullptr) return {};
  }

  OpenFileRecord record{};
  record.size = sizeof(OpenFileRecord);
  record.owner = static_cast<uint32_t>(ProcessForegroundWindow());
  record.filter = filter.get();
  // pattern_position counts from 0, while the record counts filters from 1.
  record.filter_index = static_cast<uint32_t>(pattern_position) + 1;
  record.file = file;
  record.max_file = kFileNameBufferSize;
  record.initial_dir = directory.get();
  record.title = title;
  record.flags = kAskOpenFileFlags;

  // Other windows stay locked until the dialog returns, or until Start fails.
  LockOtherWindows(true);
  bool chosen = false;
  DialogBackend& backend = CurrentDialogBackend();
  if (backend.Start()) {
    DialogWindowScope dialog(title);
    chosen = backend.OpenFile(&record);
  }
  LockOtherWindows(false);

  if (!chosen) return {};
  // strnlen is bounded to one byte short of the buffer, so the result is at most
  // kFileNameBufferSize - 1 bytes, even if no terminator was written.
  return std::string(file, strnlen(file, kFileNameBufferSize - 1));
}

}  // namespace wt
