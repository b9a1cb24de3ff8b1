#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for SECONDS
# (default 600), JOBS harnesses at a time (default: the number of cores).
# New crashers land in build-fuzz/findings/<harness>/; a run that finds one
# exits non-zero. Working corpora grow in build-fuzz/corpus/<harness>/.
#
#   fuzz/run_fuzzers.sh [SECONDS] [HARNESS...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
jobs=${JOBS:-$(nproc)}
corpus=${WHITETRIM_CORPUS:-$(cd .. && pwd)/shared/corpus}
[ -d "$corpus" ] || corpus=/work/shared/corpus

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWHITETRIM_FUZZ=ON -DWHITETRIM_TESTS=OFF -DWHITETRIM_BENCH=OFF -DWHITETRIM_GTK=OFF >/dev/null || exit 1
cmake --build build-fuzz -j"$jobs" >/dev/null || exit 1

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for f in build-fuzz/fuzz/fuzz_*; do
    case $f in *_replay|*.cmake) continue ;; esac
    [ -x "$f" ] && harnesses+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi

seeds_of() {
  case $1 in
    command_line) echo fuzz/seeds/command_line ;;
    bmp) echo "$corpus/bmpsuite" ;;
    ico) echo fuzz/seeds/ico ;;
    png) echo "$corpus/pngsuite" ;;
    jpeg) echo "$corpus/jpeg" ;;
    *) echo "$corpus" ;;
  esac
}

run_one() {
  local h=$1
  local work=build-fuzz/corpus/$h findings=build-fuzz/findings/$h
  mkdir -p "$work" "$findings"
  # Seed the working corpus by merging the seeds into it (flat files).
  build-fuzz/fuzz/fuzz_"$h" -merge=1 "$work" $(seeds_of "$h") fuzz/regressions/"$h" \
    >/dev/null 2>&1
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  build-fuzz/fuzz/fuzz_"$h" "$work" -max_total_time="$seconds" -rss_limit_mb=4096 \
    -timeout=10 -artifact_prefix="$findings/" -print_final_stats=1 \
    >"build-fuzz/$h.log" 2>&1
  local status=$?
  echo "$h: exit $status, $(grep -E '^stat::number_of_executed_units' "build-fuzz/$h.log" | awk '{print $2}') runs, $(ls "$findings" | wc -l) findings"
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
