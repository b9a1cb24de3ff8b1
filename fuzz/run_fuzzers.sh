#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for SECONDS
# (default 600), JOBS harnesses at a time (default: the number of cores).
# New crashers land in <build>/findings/<harness>/; a run that finds one
# exits non-zero. Working corpora grow in <build>/corpus/<harness>/. The
# build folder is build-fuzz unless FUZZ_BUILD names another.
#
#   fuzz/run_fuzzers.sh [SECONDS] [HARNESS...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
jobs=${JOBS:-$(nproc)}
corpus=${WHITETRIM_CORPUS:-$(cd .. && pwd)/shared/corpus}
[ -d "$corpus" ] || corpus=/work/shared/corpus

build=${FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWHITETRIM_FUZZ=ON -DWHITETRIM_TESTS=OFF -DWHITETRIM_BENCH=OFF -DWHITETRIM_GTK=OFF >/dev/null || exit 1
cmake --build "$build" -j"$jobs" >/dev/null || exit 1

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do
    case $f in *_replay|*.cmake) continue ;; esac
    [ -x "$f" ] && harnesses+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi

seeds_of() {
  case $1 in
    command_line) echo fuzz/seeds/command_line ;;
    bmp) echo "$corpus/bmpsuite" ;;
    ico) echo fuzz/seeds/ico ;;
    png) echo "$corpus/pngsuite fuzz/seeds/metadata" ;;
    jpeg) echo "$corpus/jpeg fuzz/seeds/jpeg fuzz/seeds/metadata" ;;
    exif) echo fuzz/seeds/exif ;;
    trim) ;;  # pictures made from bytes: its regressions are its seeds
    *) echo "$corpus fuzz/seeds/ico fuzz/seeds/jpeg fuzz/seeds/metadata" ;;
  esac
}

# The format's markers and chunk names, where a dictionary helps.
dict_of() {
  case $1 in
    bmp | ico) echo -dict=fuzz/dicts/bmp.dict ;;
    png) echo -dict=fuzz/dicts/png.dict ;;
    jpeg) echo -dict=fuzz/dicts/jpeg.dict ;;
    exif) echo -dict=fuzz/dicts/exif.dict ;;
  esac
}

# The harnesses keep the program's own pixel-memory limit (half the machine's
# memory). So that a legitimately huge picture does not fill the machine with
# two fuzzers running, nor slows fuzzing to a crawl, any single allocation
# above 32 MiB fails here as it would on a smaller machine (the code under
# test must cope with that too): pictures of a few megapixels still decode,
# and a run stays within some hundred MiB, far below -rss_limit_mb (and with
# it libFuzzer's malloc limit). The slowest input (such a picture decoded,
# trimmed and saved under the sanitizers, or a progressive one at the scan
# limit) takes a few seconds: -timeout leaves room for a busy machine and
# still catches a hang.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=32
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local h=$1
  local work=$build/corpus/$h findings=$build/findings/$h
  mkdir -p "$work" "$findings"
  local started=$build/$h.started
  touch "$started"
  # Seed the working corpus by merging the seeds into it (flat files).
  "$build"/fuzz/fuzz_"$h" -merge=1 -rss_limit_mb=2048 -timeout=30 "$work" \
    $(seeds_of "$h") fuzz/regressions/"$h" >"$build/$h.merge.log" 2>&1
  "$build"/fuzz/fuzz_"$h" "$work" $(dict_of "$h") -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=30 -artifact_prefix="$findings/" -print_final_stats=1 \
    >"$build/$h.log" 2>&1
  local status=$?
  # New this run; slow inputs are kept as slow-unit-* too, but are no finding.
  local found
  found=$(find "$findings" -type f -newer "$started" ! -name 'slow-unit-*' | wc -l)
  echo "$h: exit $status, $(grep -E '^stat::number_of_executed_units' "$build/$h.log" | awk '{print $2}') runs, $found findings"
  return $status
}

failed=0
running=0
for h in "${harnesses[@]}"; do
  run_one "$h" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
