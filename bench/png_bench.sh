#!/usr/bin/env bash
# PNG end to end: whitetrim against png_reference (decode with libpng, crop,
# encode at level 9 with unfiltered rows) on a scan-like and a photo-like
# picture, in the same run. Prints wall-time and CPU-time (user + system)
# ratios (hyperfine, means of the runs; on a busy machine the CPU time is the
# steadier figure) and peak-memory ratios (maximum resident set,
# /usr/bin/time -v), against png_reference and against png_reference --copy.
# Usage: bench/png_bench.sh [BUILD_DIR] [RUNS]    (default: build, 5 runs)
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY  # a failure must not wait for a dialog
build=$(realpath "${1:-build}")
runs=${2:-5}
for tool in whitetrim bench/png_bench_picture bench/png_reference; do
  [ -x "$build/$tool" ] || { echo "missing $build/$tool (build it first)" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 2; }

work=$(mktemp -d /tmp/whitetrim-png-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

max_rss_kb() {  # max resident set of one run of the command, in KiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

idat_bytes() {  # the total length of the IDAT chunks of a PNG file
  /usr/bin/python3 - "$1" <<'PY'
import struct, sys
data, at, total = open(sys.argv[1], "rb").read(), 8, 0
while at + 8 <= len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    total += length if kind == b"IDAT" else 0
    at += 12 + length
print(total)
PY
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-6s %9s %9s %6s %8s %8s %6s %8s %8s %6s %9s %7s\n' picture wt_wall ref_wall ratio \
  wt_cpu ref_cpu ratio wt_MiB ref_MiB ratio copy_ratio data
for kind in scan photo; do
  input="$work/$kind.png"
  "$build/bench/png_bench_picture" "$kind" "$input"
  hyperfine --style none --warmup 1 --runs "$runs" \
    --export-json "$work/$kind.json" \
    -n whitetrim "$build/whitetrim $input" \
    -n reference "$build/bench/png_reference $input $work/ref-$kind.png" >/dev/null
  read -r wt_mean ref_mean wt_cpu ref_cpu < <(/usr/bin/python3 - "$work/$kind.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
wt, ref = results["whitetrim"], results["reference"]
print(wt["mean"], ref["mean"], wt["user"] + wt["system"], ref["user"] + ref["system"])
PY
)
  wt_rss=$(max_rss_kb "$build/whitetrim" "$input")
  ref_rss=$(max_rss_kb "$build/bench/png_reference" "$input" "$work/ref-$kind.png")
  copy_rss=$(max_rss_kb "$build/bench/png_reference" --copy "$input" "$work/ref-$kind.png")
  # Both must have written the same pixels.
  /usr/bin/python3 - "$work/~$kind.png" "$work/ref-$kind.png" <<'PY'
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
if a.size != b.size or a.tobytes() != b.tobytes():
    sys.exit("outputs differ: %s %s" % (a.size, b.size))
PY
  wt_data=$(idat_bytes "$work/~$kind.png")
  ref_data=$(idat_bytes "$work/ref-$kind.png")
  awk -v k="$kind" -v w="$wt_mean" -v r="$ref_mean" -v wc="$wt_cpu" -v rc="$ref_cpu" \
    -v wr="$wt_rss" -v rr="$ref_rss" -v cr="$copy_rss" -v wd="$wt_data" -v rd="$ref_data" \
    'BEGIN { printf "%-6s %8.2fs %8.2fs %6.3f %7.2fs %7.2fs %6.3f %8.0f %8.0f %6.2f %9.2f %7.4f\n",
             k, w, r, w / r, wc, rc, wc / rc, wr / 1024, rr / 1024, wr / rr, wr / cr, wd / rd }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ratio: whitetrim / reference; copy_ratio: peak memory against png_reference --copy;"
echo "data: image data (IDAT bytes) whitetrim / reference"
