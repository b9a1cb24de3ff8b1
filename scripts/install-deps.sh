#!/usr/bin/env bash
# Installs the Debian packages whitetrim builds, tests and benchmarks with,
# skipping those already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config dpkg-dev groff-base
  libpng-dev zlib1g-dev libjpeg62-turbo-dev libdeflate-dev
  libgtest-dev libbenchmark-dev hyperfine
  python3 python3-pil libjpeg-turbo-progs pngcheck
  libgtk-3-dev xvfb xdotool x11-apps imagemagick desktop-file-utils lintian librsvg2-bin poppler-utils
  clang libclang-rt-14-dev
  parallel bash-completion
)
# The Windows cross-build (scripts/build-windows.sh), its installer (nsis)
# and its tests under Wine (icoutils reads the program's resources back);
# libpng, libjpeg-turbo and libdeflate come from Debian's source packages (dpkg-dev
# unpacks them).
windows_packages=(
  cmake dpkg-dev g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix nasm
  libz-mingw-w64-dev googletest wine wine64 nsis icoutils
)
case "${1:-}" in
  --build-only)
    packages=(build-essential cmake pkg-config libpng-dev zlib1g-dev libjpeg62-turbo-dev libdeflate-dev
      libgtk-3-dev python3) ;;
  --windows)
    packages=("${windows_packages[@]}") ;;
  *)
    packages+=("${windows_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
