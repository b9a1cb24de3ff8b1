#!/usr/bin/env bash
# Cross-builds whitetrim for Windows with MinGW-w64, from this source:
#   build-windows/whitetrim.exe        64-bit (x86_64)
#   build-windows-i686/whitetrim.exe   32-bit (i686)
# Each is one standalone GUI program: libpng, zlib, libjpeg-turbo, libdeflate
# and the C++ runtime are linked in; it imports Windows system DLLs only. Beside each,
# cpack makes the portable zip (whitetrim-VERSION-win64.zip, -win32.zip) and,
# for x86_64, the installer (whitetrim-VERSION-win64.exe).
#
# libpng, libjpeg-turbo and libdeflate come from Debian's own source
# packages, cross-built static once and kept in the build folders (deps/);
# zlib is Debian's libz-mingw-w64-dev.
#
# Options:
#   --tests       also build the x86_64 unit tests (run under Wine by
#                 scripts/test-windows.sh)
#   --x86_64-only skip the 32-bit build
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

with_tests=OFF
arches=(x86_64 i686)
for arg in "$@"; do
  case $arg in
    --tests) with_tests=ON ;;
    --x86_64-only) arches=(x86_64) ;;
    *) echo "usage: $0 [--tests] [--x86_64-only]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh --windows

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Other apt users on the machine may hold apt's own lock; wait for them.
apt_locked() {
  if command -v flock >/dev/null; then $sudo flock /tmp/apt.lock "$@"; else $sudo "$@"; fi
}

. /etc/os-release
codename=${VERSION_CODENAME:?the release codename is not in /etc/os-release}
source_packages=("libpng1.6/$codename" "libjpeg-turbo/$codename" "libdeflate/$codename")

# apt-get source needs a deb-src line for the archive the machine's own deb
# lines name (the security archive serves no sources).
ensure_deb_src() {
  if apt-get source --print-uris -qq "${source_packages[0]}" >/dev/null 2>&1; then return; fi
  local uri
  uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(TARGET_OF)' |
        awk -v r="$codename" '$2 == r && $3 == "deb" { print $1; exit }')
  [ -n "$uri" ] || { echo "no deb line for $codename in the apt sources" >&2; exit 1; }
  # The same key as the deb line: apt refuses two Signed-By for one archive.
  local key
  key=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk -v u="${uri%/}" 'BEGIN { RS = "" } {
          if (index($0, "URIs: " u) == 0) next
          if (match($0, /Signed-By: [^\n]*/)) { print substr($0, RSTART + 11, RLENGTH - 11); exit }
        }')
  local options=""
  [ -z "$key" ] || options="[signed-by=$key] "
  echo "adding deb-src ${options}$uri $codename main"
  printf 'deb-src %s%s %s main\n' "$options" "$uri" "$codename" |
    $sudo tee /etc/apt/sources.list.d/whitetrim-deb-src.list >/dev/null
  apt_locked apt-get update -qq
}

# The unpacked source folders, fetched once into build-windows/deps-src.
fetch_sources() {
  local dir=$root/build-windows/deps-src
  # A folder fetched before libdeflate was needed is fetched again.
  if [ -f "$dir/.fetched" ] && [ -n "$(source_dir_of libdeflate)" ]; then return; fi
  ensure_deb_src
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq "${source_packages[@]}" >/dev/null)
  touch "$dir/.fetched"
}

source_dir_of() {  # the unpacked folder of a source package: libpng1.6-1.6.39
  find "$root/build-windows/deps-src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1
}

# Static libpng, libjpeg-turbo and libdeflate for one architecture, installed into
# $prefix; skipped when they are there already.
build_libraries() {
  local arch=$1 prefix=$2 work=$3
  local toolchain=$root/cmake/toolchains/mingw-w64-$arch.cmake
  local triplet=$arch-w64-mingw32
  if [ -f "$prefix/.built" ] && [ -f "$prefix/lib/libjpeg.a" ]; then
    # Folders built before libdeflate was needed get it alone.
    if [ ! -f "$prefix/lib/libdeflate.a" ]; then
      fetch_sources
      rm -rf "$work"
      build_libdeflate "$arch" "$prefix" "$work"
      rm -rf "$work"
    fi
    return
  fi
  fetch_sources
  echo "== libraries for $arch (once; kept in $prefix)"
  rm -rf "$work" "$prefix"
  mkdir -p "$work"
  local common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)
  cmake -S "$(source_dir_of libjpeg-turbo)" -B "$work/jpeg" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON >"$work.jpeg.log" 2>&1 ||
    { cat "$work.jpeg.log"; exit 1; }
  cmake --build "$work/jpeg" -j"$jobs" --target jpeg-static \
    >>"$work.jpeg.log" 2>&1 || { tail -50 "$work.jpeg.log"; exit 1; }
  # Only the libraries and their headers: the tools are not wanted.
  install -d "$prefix/lib" "$prefix/include"
  install -m 644 "$work/jpeg/libjpeg.a" "$prefix/lib/"
  install -m 644 "$work/jpeg/jconfig.h" \
    "$(source_dir_of libjpeg-turbo)"/{jpeglib.h,jmorecfg.h,jerror.h} \
    "$prefix/include/"

  cmake -S "$(source_dir_of libpng1.6)" -B "$work/png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_USE_STATIC_LIBS=ON -DZLIB_INCLUDE_DIR="/usr/$triplet/include" \
    -DZLIB_LIBRARY="/usr/$triplet/lib/libz.a" >"$work.png.log" 2>&1 ||
    { cat "$work.png.log"; exit 1; }
  cmake --build "$work/png" -j"$jobs" --target png_static >>"$work.png.log" 2>&1 ||
    { tail -50 "$work.png.log"; exit 1; }
  install -m 644 "$work/png/libpng16.a" "$prefix/lib/libpng16.a"
  install -m 644 "$work/png/pnglibconf.h" "$(source_dir_of libpng1.6)"/{png.h,pngconf.h} \
    "$prefix/include/"
  build_libdeflate "$arch" "$prefix" "$work"
  rm -rf "$work"
  touch "$prefix/.built"
}

# Static libdeflate into $prefix. Its sources are compiled directly: its
# build system changed from a Makefile to CMake across releases, and only
# the library is wanted. Both architectures are x86: its CPU feature
# detection, not ARM's.
build_libdeflate() {
  local arch=$1 prefix=$2 work=$3
  local triplet=$arch-w64-mingw32
  local source
  source=$(source_dir_of libdeflate)
  mkdir -p "$work/deflate"
  local file
  for file in "$source"/lib/*.c "$source"/lib/x86/*.c; do
    "$triplet-gcc" -O2 -std=c99 -fvisibility=hidden -I"$source" -c "$file" \
      -o "$work/deflate/$(basename "$file" .c).o" >>"$work.deflate.log" 2>&1 ||
      { cat "$work.deflate.log"; exit 1; }
  done
  install -d "$prefix/lib" "$prefix/include"
  rm -f "$prefix/lib/libdeflate.a"
  "$triplet-ar" rcs "$prefix/lib/libdeflate.a" "$work/deflate"/*.o
  install -m 644 "$source/libdeflate.h" "$prefix/include/"
}

# whitetrim.exe for one architecture in $build.
build_program() {
  local arch=$1 build=$2 tests=$3
  local prefix=$root/$build/deps
  build_libraries "$arch" "$prefix" "$root/$build/deps-build"
  echo "== whitetrim.exe for $arch in $build"
  cmake -S . -B "$build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DWHITETRIM_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DZLIB_USE_STATIC_LIBS=ON -DWHITETRIM_TESTS="$tests" -DWHITETRIM_BENCH=OFF \
    -DWHITETRIM_GTK=OFF -DWHITETRIM_SANITIZE=OFF -DWHITETRIM_TSAN=OFF -DWHITETRIM_FUZZ=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" >/dev/null
  cmake --build "$build" -j"$jobs"
  check_imports "$arch" "$build/whitetrim.exe"
  # The installer (64-bit only) and the zip, as cmake/windows_package.cmake says.
  (cd "$build" && cpack >/dev/null)
  local version package
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  for package in "$build"/whitetrim-"$version"-win*.{exe,zip}; do
    [ ! -f "$package" ] || echo "made $package"
  done
}

# The program must run from its own file alone: every DLL it imports is one
# Windows itself provides.
check_imports() {
  local arch=$1 exe=$2
  local objdump=$arch-w64-mingw32-objdump
  local dlls
  dlls=$($objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
  local allowed=" kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll msvcrt.dll advapi32.dll shell32.dll "
  local dll bad=0
  for dll in $dlls; do
    case $dll in
      api-ms-win-crt-*.dll) ;;
      *) [[ $allowed == *" $dll "* ]] || { echo "$exe imports $dll, not a system DLL" >&2; bad=1; } ;;
    esac
  done
  [ $bad -eq 0 ] || exit 1
  echo "$exe imports: $(echo $dlls)"
}

for arch in "${arches[@]}"; do
  if [ "$arch" = x86_64 ]; then
    build_program x86_64 build-windows "$with_tests"
  else
    build_program i686 build-windows-i686 OFF
  fi
done
