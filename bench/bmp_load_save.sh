#!/usr/bin/env bash
# BMP load and save of a 5000 × 7000 24-bit picture whose content touches
# every edge (so the trim keeps it whole and the output is as big as the
# input), against copying the same bytes with cp, in the same run on the same
# machine. whitetrim syncs its output to disk before renaming it into place;
# "cp + sync" pays for the same flush, plain cp does not.
#
#   bench/bmp_load_save.sh [build-folder]      (default: build)
# The picture goes into a temporary folder under $BENCH_DIR (default: the
# build folder), so that it lies on a real disk rather than a memory one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v hyperfine >/dev/null || { echo "needs hyperfine (scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$build/whitetrim" ] || { echo "missing $build/whitetrim: build first" >&2; exit 1; }
bin=$(realpath "$build/whitetrim")

work=$(mktemp -d "${BENCH_DIR:-$build}/bmp-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Bands of colour, none of them white, bottom-up rows of 24 bits.
/usr/bin/python3 - "$work/picture.bmp" <<'PY'
import struct, sys
width, height = 5000, 7000
stride = (width * 3 + 3) & ~3
size = 54 + stride * height
with open(sys.argv[1], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", size, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height,
                        2835, 2835, 0, 0))
    pixels = bytes((x * 7 + c * 50) % 250 for x in range(width) for c in range(3))
    for y in range(height):
        shift = 3 * (y % width)
        f.write((pixels[shift:] + pixels[:shift]).ljust(stride, b"\0"))
PY
ls -l "$work/picture.bmp"

hyperfine --warmup 2 --runs 15 --export-json "$work/times.json" \
  --command-name "whitetrim (load, trim, save)" "$bin $work/picture.bmp" \
  --command-name "cp" "cp $work/picture.bmp $work/copy.bmp" \
  --command-name "cp + sync" "cp $work/picture.bmp $work/copy.bmp && sync $work/copy.bmp"

cmp -s <(tail -c +55 "$work/picture.bmp") <(tail -c +55 "$work/~picture.bmp") \
  || echo "warning: the output's pixels differ from the input's" >&2

/usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
trim, cp, cp_sync = json.load(open(sys.argv[1]))["results"]
for key in ("mean", "median"):
    print("%-6s whitetrim %.0f ms, cp %.0f ms, cp + sync %.0f ms; "
          "whitetrim / cp %.2f, whitetrim / (cp + sync) %.2f" %
          (key, trim[key] * 1000, cp[key] * 1000, cp_sync[key] * 1000,
           trim[key] / cp[key], trim[key] / cp_sync[key]))
PY
