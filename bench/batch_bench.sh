#!/usr/bin/env bash
# Several pictures in one run against one run per picture: whitetrim on 40
# pictures (20 PNG, 20 JPEG, 1700 × 1200, about 2 megapixels, photo-like in
# a white frame) against a shell loop starting whitetrim once for each, in
# the same run. The one run trims up to one picture per core at once; the
# loop runs them one after the other (each PNG still compresses on every
# core). Prints hyperfine's wall and CPU (user + system) means and their
# ratios, with the load average before and after.
# Since the loop's PNGs already use every core while they compress (most of
# their time), the one run gains most where the loop is serial: JPEG,
# decoding, start-up, the flush to disk. With a share P of the loop's CPU
# time already on both of 2 cores, the best ratio is 1 / (2 - P).
# With EARLIER_WHITETRIM set to another build's program, that program's one
# run on the same pictures is timed in the same run too, and the ratio of
# this build's batch to it printed.
#   bench/batch_bench.sh [BUILD_DIR] [RUNS]    (default: build, 5 runs)
# The pictures go into a temporary folder under $BENCH_DIR (default: the
# build folder), so that they lie on a real disk rather than a memory one.
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY  # a failure must not wait for a dialog
build=$(realpath "${1:-build}")
runs=${2:-5}
[ -x "$build/whitetrim" ] || { echo "missing $build/whitetrim (build it first)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-$build}/batch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" <<'PY'
import sys
from PIL import Image, ImageFilter
work = sys.argv[1]
width, height, frame = 1700, 1200, 40
for i in range(40):
    inner = (width - 2 * frame - i, height - 2 * frame)
    # Smooth shapes with grain, as a photo has: neither flat nor noise.
    base = Image.merge("RGB", [Image.radial_gradient("L").resize(inner),
                               Image.linear_gradient("L").rotate(7 * i, expand=False).resize(inner),
                               Image.effect_noise(inner, 25 + i).filter(ImageFilter.GaussianBlur(1))])
    picture = Image.new("RGB", (width, height), (255, 255, 255))
    picture.paste(base, (frame + i % 7, frame))
    if i % 2:
        picture.save("%s/p%02d.jpg" % (work, i), quality=92)
    else:
        picture.save("%s/p%02d.png" % (work, i), compress_level=6)
PY

cd "$work"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
earlier=()
if [ -n "${EARLIER_WHITETRIM:-}" ]; then
  earlier=(-n earlier "$(realpath "$EARLIER_WHITETRIM") p*.png p*.jpg")
fi
hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/batch.json" \
  -n batch "$build/whitetrim p*.png p*.jpg" \
  -n loop "for f in p*.png p*.jpg; do $build/whitetrim \"\$f\"; done" "${earlier[@]}" >/dev/null
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$work/batch.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
b, l = r["batch"], r["loop"]
bc, lc = b["user"] + b["system"], l["user"] + l["system"]
print("%-6s %9s %9s %6s %8s %8s %6s" % ("", "batch", "loop", "ratio", "b_cpu", "l_cpu", "ratio"))
print("%-6s %8.2fs %8.2fs %6.3f %7.2fs %7.2fs %6.3f" % ("40 pic", b["mean"], l["mean"], b["mean"] / l["mean"],
      bc, lc, bc / lc))
if "earlier" in r:
    e = r["earlier"]
    ec = e["user"] + e["system"]
    print("against the earlier build's one run: wall %.2fs / %.2fs = %.3f, cpu %.2fs / %.2fs = %.3f"
          % (b["mean"], e["mean"], b["mean"] / e["mean"], bc, ec, bc / ec))
PY
