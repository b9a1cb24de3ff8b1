// The system's window handles as the program's WindowHandle values. A
// window handle's meaning lies in its low 32 bits on every Windows, 64-bit
// included (its upper bits are the sign extension of those).
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/window_registry.h"

namespace wt {

inline HWND HwndOf(WindowHandle window) {
  return reinterpret_cast<HWND>(
      static_cast<intptr_t>(static_cast<int32_t>(static_cast<uint32_t>(window))));
}

inline WindowHandle WindowHandleOf(HWND window) {
  return WindowHandle{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window))};
}

}  // namespace wt
