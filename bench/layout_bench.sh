#!/usr/bin/env bash
# Pictures held as they were stored: peak memory and time of whitetrim of one
# build against another (typically the program before a change, built in a
# folder of its own), in the same run, alternating.
# The pictures: a 1-bit 600-dpi letter scan (5100 × 6600), an 8-bit grey
# 300-dpi page (2480 × 3508) and an 8-bit RGB photo (4000 × 3000, from
# png_bench_picture), each as PNG written as PNG.
# Usage: bench/layout_bench.sh OLD_BUILD [NEW_BUILD] [RUNS]   (default: build, 5 runs)
# Prints, per picture, the median wall time and the largest peak resident
# memory (/usr/bin/time's %M) of each build, and new / old.
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY  # a failure must not wait for a dialog
[ $# -ge 1 ] || { echo "usage: $0 OLD_BUILD [NEW_BUILD] [RUNS]" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "${2:-build}")
runs=${3:-5}
for tool in "$old/whitetrim" "$new/whitetrim" "$new/bench/png_bench_picture" /usr/bin/time; do
  [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 2; }
done

work=$(mktemp -d "${BENCH_DIR:-$new}/layout-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$new/bench/png_bench_picture" photo "$work/photo.png"
/usr/bin/python3 - "$work" <<'PY'
import random, sys
from PIL import Image, ImageDraw
work = sys.argv[1]
random.seed(7)

def page(mode, size, margin, line, glyph, ink):
    im = Image.new(mode, size, 255 if mode != "1" else 1)
    draw = ImageDraw.Draw(im)
    w, h = size
    for y in range(margin, h - margin, line):
        x = margin
        while x < w - margin - 4 * glyph:
            word = random.randint(2, 9) * glyph
            draw.rectangle((x, y, x + word, y + glyph), fill=ink())
            x += word + glyph
    return im

page("1", (5100, 6600), 600, 100, 36, lambda: 0).save(work + "/letter.png", dpi=(600, 600))
page("L", (2480, 3508), 300, 50, 18, lambda: random.randint(0, 90)).save(work + "/grey.png")
PY

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-7s %9s %9s %6s %9s %9s %6s\n' picture new_s old_s ratio new_MB old_MB ratio
for picture in letter grey photo; do
  input="$work/$picture.png"
  for side in new old; do : >"$work/$side.times"; done
  for _ in $(seq "$runs"); do
    for side in new old; do
      bin=$new/whitetrim
      [ "$side" = old ] && bin=$old/whitetrim
      mkdir -p "$work/out-$side"
      /usr/bin/time -f "%e %M" -a -o "$work/$side.times" "$bin" -o "$work/out-$side" "$input" \
        >/dev/null
    done
  done
  /usr/bin/python3 - "$work" "$picture" <<'PY'
import statistics, sys
work, picture = sys.argv[1:3]
def read(side):
    rows = [line.split() for line in open("%s/%s.times" % (work, side)) if line.strip()]
    return statistics.median(float(r[0]) for r in rows), max(int(r[1]) for r in rows) / 1024
(nt, nm), (ot, om) = read("new"), read("old")
print("%-7s %9.3f %9.3f %6.2f %9.1f %9.1f %6.2f" % (picture, nt, ot, nt / ot, nm, om, nm / om))
PY
done
