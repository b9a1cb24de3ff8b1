#!/usr/bin/env bash
# Installs what is missing, builds whitetrim and trims the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --build-only
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWHITETRIM_TESTS=OFF -DWHITETRIM_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
mkdir -p out
cp samples/scan.bmp out/scan.bmp
build/whitetrim out/scan.bmp
echo "trimmed: out/~scan.bmp"
