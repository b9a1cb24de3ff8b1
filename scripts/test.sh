#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a release build, then
# a build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600
}

echo "== release build"
run_suite build -DCMAKE_BUILD_TYPE=Release
echo "== sanitizer build (address, undefined)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWHITETRIM_SANITIZE=ON -DWHITETRIM_BENCH=OFF
echo "== fuzz harnesses under clang (a short run each; fuzz/run_fuzzers.sh runs longer)"
unset ASAN_OPTIONS UBSAN_OPTIONS
fuzz/run_fuzzers.sh "${WHITETRIM_FUZZ_SECONDS:-15}"
