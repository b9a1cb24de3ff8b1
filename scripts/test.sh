#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a release build, then
# a build under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# tests under ThreadSanitizer, then the Windows builds (the 64-bit one tested
# under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Each part's wall time, so that a slow part shows in the log.
part_started=$SECONDS
part() {
  [ -z "${part_name:-}" ] || echo "-- $part_name took $((SECONDS - part_started)) s"
  part_name=$1
  part_started=$SECONDS
  echo "== $1"
}
trap '[ -z "${part_name:-}" ] || echo "-- $part_name took $((SECONDS - part_started)) s"' EXIT

# Each cmake line below sets every option its part relies on: a folder
# configured before (scripts/quickstart.sh makes build/ without tests) keeps
# its cached options otherwise. A suite that finds no test fails.
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" --timeout 600
}

part "release build"
run_suite build -DCMAKE_BUILD_TYPE=Release -DWHITETRIM_TESTS=ON -DWHITETRIM_BENCH=ON \
  -DWHITETRIM_GTK=ON -DWHITETRIM_SANITIZE=OFF -DWHITETRIM_TSAN=OFF -DWHITETRIM_FUZZ=OFF
part "Debian package"
scripts/check-deb.sh build
part "sanitizer build (address, undefined)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWHITETRIM_TESTS=ON \
  -DWHITETRIM_SANITIZE=ON -DWHITETRIM_BENCH=OFF -DWHITETRIM_GTK=ON -DWHITETRIM_TSAN=OFF \
  -DWHITETRIM_FUZZ=OFF
part "thread sanitizer: the task pool, pictures trimmed on its threads, the parallel deflate"
unset ASAN_OPTIONS UBSAN_OPTIONS
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWHITETRIM_TESTS=ON \
  -DWHITETRIM_TSAN=ON -DWHITETRIM_SANITIZE=OFF -DWHITETRIM_BENCH=OFF -DWHITETRIM_GTK=OFF \
  -DWHITETRIM_FUZZ=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target core_tests app_tests png_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/core/core_tests --gtest_filter='*Threads*'
TSAN_OPTIONS=halt_on_error=1 build-tsan/app/app_tests --gtest_filter='*Threads*'
TSAN_OPTIONS=halt_on_error=1 build-tsan/codecs/png/png_tests --gtest_filter='*Deflate*'
part "fuzz harnesses build under clang with libFuzzer (fuzz/run_fuzzers.sh runs them)"
unset ASAN_OPTIONS UBSAN_OPTIONS
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWHITETRIM_FUZZ=ON -DWHITETRIM_TESTS=OFF -DWHITETRIM_BENCH=OFF -DWHITETRIM_GTK=OFF \
  -DWHITETRIM_SANITIZE=OFF -DWHITETRIM_TSAN=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
echo "fuzz harnesses built: $(ls build-fuzz/fuzz/ | grep -c '^fuzz_[a-z_]*$')"
part "Windows build (x86_64 and i686), the x86_64 one tested under Wine"
scripts/test-windows.sh
