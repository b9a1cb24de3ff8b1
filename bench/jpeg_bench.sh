#!/usr/bin/env bash
# JPEG from end to end: whitetrim on a large scan-like picture (a 600 dpi A4
# page, 4960 × 7016, dark strokes on white with wide margins) and on a
# photo-like one (6000 × 4000, gradients and grain in a thin white frame),
# against jpeg_reference, the minimal libjpeg decode, crop and encode with
# the same settings (the source's tables and sampling, optimised Huffman
# tables), in the same run on the same machine.
# whitetrim syncs its output to disk before renaming it into place;
# "reference + sync" pays for the same flush, plain "reference" does not.
# "reference + copy + sync" also encodes from a copy of the box in fresh
# memory, the copy that whitetrim's flow makes into an image of its own.
# Reports wall-time and CPU-time ratios (hyperfine means; CPU time is the
# steadier figure on a shared machine) and peak-memory ratios
# (maximum resident set size from /usr/bin/time, median of 3 runs), and
# checks that both programs wrote the same bytes.
#
#   bench/jpeg_bench.sh [build-folder]      (default: build)
# The pictures go into a temporary folder under $BENCH_DIR (default: the
# build folder), so that they lie on a real disk rather than a memory one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v hyperfine >/dev/null || { echo "needs hyperfine (scripts/install-deps.sh)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time" >&2; exit 1; }
for program in whitetrim bench/jpeg_reference; do
  [ -x "$build/$program" ] || { echo "missing $build/$program: build first" >&2; exit 1; }
done
bin=$(realpath "$build/whitetrim")
ref=$(realpath "$build/bench/jpeg_reference")
runs=${RUNS:-5}

work=$(mktemp -d "${BENCH_DIR:-$build}/jpeg-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

PYTHONPATH=bench /usr/bin/python3 - "$work" <<'PY'
import random, sys
from PIL import Image, ImageDraw
from bench_photo import photo
work = sys.argv[1]
rnd = random.Random(5)

# A page of text-like strokes, a figure and a rule, 300-pixel margins.
w, h = 4960, 7016
page = Image.new("RGB", (w, h), "white")
d = ImageDraw.Draw(page)
for top in range(420, 6500, 90):
    x = 420
    while x < w - 600:
        word = rnd.randint(60, 320)
        d.rectangle([x, top, x + word, top + 40], fill=(rnd.randint(0, 60),) * 3)
        x += word + rnd.randint(30, 60)
d.rectangle([900, 3000, 4000, 4400], fill=(90, 120, 160))
d.line([420, 6800, 4540, 6800], fill=(200, 20, 20), width=6)
page.save(f"{work}/scan.jpg", quality=90)

# A photograph, 40-pixel frame.
photo(6000, 4000, 40).save(f"{work}/photo.jpg", quality=92)
PY
ls -l "$work"/*.jpg

summary=()
for name in scan photo; do
  input="$work/$name.jpg"
  hyperfine --warmup 1 --runs "$runs" --export-json "$work/$name.json" \
    --command-name "whitetrim $name" "$bin $input" \
    --command-name "reference $name" "$ref $input $work/ref-$name.jpg" \
    --command-name "reference + sync $name" "$ref $input $work/ref-$name.jpg --sync" \
    --command-name "reference + copy + sync $name" "$ref $input $work/ref-$name.jpg --sync --copy"
  cmp "$work/~$name.jpg" "$work/ref-$name.jpg" \
    || echo "warning: whitetrim and the reference wrote different files for $name" >&2
  peak() {  # median maximum resident set size in KiB over 3 runs
    for _ in 1 2 3; do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 2p
  }
  trim_kib=$(peak "$bin" "$input")
  ref_kib=$(peak "$ref" "$input" "$work/ref-$name.jpg")
  copy_kib=$(peak "$ref" "$input" "$work/ref-$name.jpg" --copy)
  summary+=("$name $trim_kib $ref_kib $copy_kib")
done

/usr/bin/python3 - "$work" "${summary[@]}" <<'PY'
import json, sys
work = sys.argv[1]
for entry in sys.argv[2:]:
    name, trim_kib, ref_kib, copy_kib = entry.split()
    trim, ref, ref_sync, ref_copy = json.load(open(f"{work}/{name}.json"))["results"]
    cpu = lambda r: r["user"] + r["system"]
    print(f"{name}: wall whitetrim {trim['mean'] * 1000:.0f} ms, reference {ref['mean'] * 1000:.0f} ms, "
          f"reference + sync {ref_sync['mean'] * 1000:.0f} ms: "
          f"ratio {trim['mean'] / ref['mean']:.3f} ({trim['mean'] / ref_sync['mean']:.3f} against + sync, "
          f"{trim['mean'] / ref_copy['mean']:.3f} against + copy + sync)")
    print(f"{name}: cpu (user + system) whitetrim {cpu(trim) * 1000:.0f} ms, "
          f"reference {cpu(ref) * 1000:.0f} ms: ratio {cpu(trim) / cpu(ref):.3f}")
    print(f"{name}: peak whitetrim {int(trim_kib) / 1024:.0f} MiB, reference {int(ref_kib) / 1024:.0f} MiB: "
          f"ratio {int(trim_kib) / int(ref_kib):.2f} ({int(trim_kib) / int(copy_kib):.2f} against + copy)")
PY
