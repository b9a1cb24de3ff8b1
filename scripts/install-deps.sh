#!/usr/bin/env bash
# Installs the Debian packages whitetrim builds, tests and benchmarks with,
# skipping those already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config dpkg-dev groff-base
  libpng-dev zlib1g-dev libjpeg62-turbo-dev
  libgtest-dev libbenchmark-dev hyperfine
  python3 python3-pil libjpeg-turbo-progs pngcheck
  libgtk-3-dev xvfb xdotool x11-apps imagemagick desktop-file-utils
  clang libclang-rt-14-dev
)
if [ "${1:-}" = "--build-only" ]; then
  packages=(build-essential cmake pkg-config libpng-dev zlib1g-dev libjpeg62-turbo-dev libgtk-3-dev python3)
fi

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
