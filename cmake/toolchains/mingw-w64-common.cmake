# Shared by the MinGW-w64 toolchain files. The libraries cross-built by
# scripts/build-windows.sh are found through WHITETRIM_WINDOWS_DEPS (their
# install prefix); nothing of the build machine's own libraries is used.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${WHITETRIM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WHITETRIM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${WHITETRIM_MINGW_TRIPLET}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# Toolchain files are read again for every try-compile project: pass the
# prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WHITETRIM_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${WHITETRIM_MINGW_TRIPLET})
if(WHITETRIM_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${WHITETRIM_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
