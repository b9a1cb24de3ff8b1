#!/usr/bin/env bash
# Two builds of whitetrim writing PNG on the same pictures, in the same run:
# the image data's compression before and after a change. For each picture,
# the ratios NEW / OLD of the mean wall time, the mean CPU time (user +
# system; the steadier figure on a busy machine) and the output's size, and
# a check that both outputs hold the same pixels. The pictures, unless
# named: the PNG benchmark's scan and photo (bench/png_bench_picture), the
# scan as 8-bit grey and the same grey scan with scanner-like noise
# (ImageMagick), then totals.
# Usage: bench/deflate_bench.sh OLD_WHITETRIM NEW_WHITETRIM [RUNS] [PICTURE...]
#        (default 3 runs; a NEW built with --effort support may be given
#        extra options through WHITETRIM_BENCH_OPTIONS, e.g. --effort=max)
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY  # a failure must not wait for a dialog
old=$(realpath "$1")
new=$(realpath "$2")
runs=${3:-3}
shift $(($# < 3 ? $# : 3))
here=$(cd "$(dirname "$0")/.." && pwd)
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 2; }

work=$(mktemp -d /tmp/whitetrim-deflate-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/old" "$work/new"

if [ $# -eq 0 ]; then
  maker=$(dirname "$new")/bench/png_bench_picture
  [ -x "$maker" ] || { echo "missing $maker (build the bench targets)" >&2; exit 2; }
  im=/usr/bin/convert-im6.q16
  [ -x "$im" ] || { echo "missing $im (imagemagick-6.q16)" >&2; exit 2; }
  "$maker" scan "$work/in/scan.png"
  "$maker" photo "$work/in/photo.png"
  "$im" "$work/in/scan.png" -colorspace Gray -depth 8 -define png:color-type=0 "$work/in/grey.png"
  "$im" "$work/in/grey.png" -shave 260x210 -attenuate 0.6 +noise Gaussian -colorspace Gray \
    -bordercolor white -border 40 -depth 8 -define png:color-type=0 "$work/in/noisy.png"
  set -- "$work"/in/*.png
fi

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-12s %9s %9s %6s %8s %8s %6s %10s %10s %7s\n' picture old_wall new_wall ratio \
  old_cpu new_cpu ratio old_bytes new_bytes ratio
for picture in "$@"; do
  name=$(basename "$picture")
  name=${name%.*}.png
  cp "$picture" "$work/old/$name"
  cp "$picture" "$work/new/$name"
  # shellcheck disable=SC2086  # the options are words
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/times.json" \
    -n old "cd $work/old && $old $name" \
    -n new "cd $work/new && $new ${WHITETRIM_BENCH_OPTIONS:-} $name" >/dev/null
  /usr/bin/python3 "$here/tests/compare/png_same_pixels.py" "$work/old/~$name" "$work/new/~$name"
  /usr/bin/python3 - "$work/times.json" "$name" "$(stat -c %s "$work/old/~$name")" \
    "$(stat -c %s "$work/new/~$name")" >>"$work/rows" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
o, n = results["old"], results["new"]
print(sys.argv[2], o["mean"], n["mean"], o["user"] + o["system"], n["user"] + n["system"],
      sys.argv[3], sys.argv[4])
PY
  tail -n 1 "$work/rows" | awk '{ printf "%-12s %8.3fs %8.3fs %6.3f %7.3fs %7.3fs %6.3f %10d %10d %7.4f\n",
    $1, $2, $3, $3 / $2, $4, $5, $5 / $4, $6, $7, $7 / $6 }'
  rm -f "$work"/old/* "$work"/new/*
done
awk '{ ow += $2; nw += $3; oc += $4; nc += $5; ob += $6; nb += $7 }
     END { printf "%-12s %8.3fs %8.3fs %6.3f %7.3fs %7.3fs %6.3f %10d %10d %7.4f\n",
           "total", ow, nw, nw / ow, oc, nc, nc / oc, ob, nb, nb / ob }' "$work/rows"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ratio: new / old (mean of the runs; bytes of the whole file)"
