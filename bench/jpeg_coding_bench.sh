#!/usr/bin/env bash
# JPEG from a JPEG. Sizes: the trimmed box re-encoded with the source's
# tables and sampling, against `jpegtran -crop` of the same box (which keeps
# the source's coded data as it is), for quality-85 photos at 4:2:0 and
# 4:4:4 and a grey one. Time: the program cutting losslessly against the
# program re-encoding, on a large photo, in the same hyperfine run (both
# decode the picture to find the box; the cut then holds the coefficients
# once, on the program's own pages, in the one process), and the sizes of
# the two outputs.
#
#   bench/jpeg_coding_bench.sh [build-folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v hyperfine >/dev/null || { echo "needs hyperfine (scripts/install-deps.sh)" >&2; exit 1; }
command -v jpegtran >/dev/null || { echo "needs jpegtran (libjpeg-turbo-progs)" >&2; exit 1; }
run=$(realpath "$build/bench/jpeg_cut_run")
program=$(realpath "$build/whitetrim")
for file in "$run" "$program"; do
  [ -x "$file" ] || { echo "missing $file: build first" >&2; exit 1; }
done
runs=${RUNS:-5}

work=$(mktemp -d "${BENCH_DIR:-$build}/jpeg-coding-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

PYTHONPATH=bench /usr/bin/python3 - "$work" <<'PY'
import sys
from bench_photo import photo
work = sys.argv[1]

small = photo(2400, 1600, 37)
small.save(f"{work}/photo420.jpg", quality=85, subsampling=2)
small.save(f"{work}/photo444.jpg", quality=85, subsampling=0)
small.convert("L").save(f"{work}/grey.jpg", quality=85)
photo(6000, 4000, 41).save(f"{work}/large.jpg", quality=85, subsampling=2)
PY

echo "== sizes: re-encoded with the source's coding against jpegtran -crop of the same box"
printf '%-10s %-22s %10s %10s %7s\n' picture box whitetrim jpegtran ratio
for name in photo420 photo444 grey; do
  box=$("$run" "$work/$name.jpg" "$work/~$name.jpg")
  jpegtran -copy none -crop "$box" "$work/$name.jpg" >"$work/jt-$name.jpg"
  ours=$(stat -c %s "$work/~$name.jpg")
  theirs=$(stat -c %s "$work/jt-$name.jpg")
  printf '%-10s %-22s %10d %10d %7.3f\n' "$name" "$box" "$ours" "$theirs" \
    "$(awk "BEGIN { print $ours / $theirs }")"
done

echo "== time: the whole run, lossless cut against re-encoding (large photo)"
mkdir "$work/lossless" "$work/reencode"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/time.json" \
  --command-name lossless "$program --lossless -o $work/lossless $work/large.jpg" \
  --command-name reencode "$program -o $work/reencode $work/large.jpg" >/dev/null
/usr/bin/python3 - "$work/time.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
l, e = r["lossless"], r["reencode"]
print(f"lossless {l['mean']:.3f} s (user+sys {l['user'] + l['system']:.3f} s), "
      f"reencode {e['mean']:.3f} s (user+sys {e['user'] + e['system']:.3f} s)")
print(f"lossless / reencode: wall {l['mean'] / e['mean']:.3f}, "
      f"CPU {(l['user'] + l['system']) / (e['user'] + e['system']):.3f}")
PY
cut=$(stat -c %s "$work/lossless/~large.jpg")
encoded=$(stat -c %s "$work/reencode/~large.jpg")
printf 'sizes: lossless %d, reencode %d, lossless / reencode %.3f\n' "$cut" "$encoded" \
  "$(awk "BEGIN { print $cut / $encoded }")"
