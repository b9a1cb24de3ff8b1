#!/usr/bin/env bash
# One picture of each format, whitetrim of one build against whitetrim of
# another (typically the previous commit's, built in a folder of its own), in
# the same run: hyperfine wall and CPU (user + system) means, new / old.
# The pictures: a 4000 × 3000 photo-like PNG from png_bench_picture, the same
# as JPEG and BMP.
# Usage: bench/compare_builds.sh OLD_BUILD [NEW_BUILD] [RUNS]   (default: build, 5 runs)
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY  # a failure must not wait for a dialog
[ $# -ge 1 ] || { echo "usage: $0 OLD_BUILD [NEW_BUILD] [RUNS]" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "${2:-build}")
runs=${3:-5}
for tool in "$old/whitetrim" "$new/whitetrim" "$new/bench/png_bench_picture"; do
  [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-$new}/compare-builds.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$new/bench/png_bench_picture" photo "$work/photo.png"
/usr/bin/python3 - "$work" <<'PY'
import sys
from PIL import Image
work = sys.argv[1]
with Image.open(work + "/photo.png") as im:
    im.convert("RGB").save(work + "/photo.jpg", quality=92)
    im.convert("RGB").save(work + "/photo.bmp")
PY

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-6s %9s %9s %6s %8s %8s %6s\n' format new_wall old_wall ratio new_cpu old_cpu ratio
for format in png jpg bmp; do
  input="$work/photo.$format"
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/$format.json" \
    -n new "$new/whitetrim $input" -n old "$old/whitetrim $input" >/dev/null
  /usr/bin/python3 - "$work/$format.json" "$format" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
n, o = r["new"], r["old"]
nc, oc = n["user"] + n["system"], o["user"] + o["system"]
print("%-6s %8.3fs %8.3fs %6.3f %7.3fs %7.3fs %6.3f" % (sys.argv[2], n["mean"], o["mean"],
      n["mean"] / o["mean"], nc, oc, nc / oc))
PY
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ratio: new / old"
