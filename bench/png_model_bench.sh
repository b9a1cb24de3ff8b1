#!/usr/bin/env bash
# PNG output in the source's colour model, against a general image tool
# doing the same trim: ImageMagick's convert (the real binary, not a
# wrapper) cropping the box whitetrim finds, `convert IN -crop WxH+X+Y
# +repage OUT.png`. The pictures are made here with ImageMagick:
#   page   a grey 300 dpi A4-ish page of anti-aliased text (8-bit grey PNG);
#   bilevel the same page at 1 bit (a 1-bit scan);
#   noisy  the page with scanner-like Gaussian noise inside a white border
#          (8-bit grey).
# Prints each output's size and whitetrim's against ImageMagick's, and for
# every picture the wall and CPU time of both (hyperfine, same run).
# Usage: bench/png_model_bench.sh [BUILD_DIR] [RUNS]   (default: build, 5)
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY  # a failure must not wait for a dialog
build=$(realpath "${1:-build}")
runs=${2:-5}
im=/usr/bin/convert-im6.q16
[ -x "$build/whitetrim" ] || { echo "missing $build/whitetrim (build it first)" >&2; exit 2; }
[ -x "$im" ] || { echo "missing $im (imagemagick-6.q16)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 2; }

work=$(mktemp -d /tmp/whitetrim-png-model-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The page: A4 at 300 dpi, 10 pt anti-aliased text (Pillow's FreeType
# rendering of DejaVu Sans), written by ImageMagick as 8-bit grey.
/usr/bin/python3 - "$work/page-text.png" <<'PY'
import random, sys
from PIL import Image, ImageDraw, ImageFont
random.seed(7)
words = ("margin trim picture scan page colour grey palette alpha icon deflate "
         "compression filter rows pixels output source model depth quality "
         "the of and to in is it that for on with as by at from").split()
page = Image.new("L", (2480, 3508), 255)
draw = ImageDraw.Draw(page)
font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 42)
y = 300
while y < 3508 - 350:
    line, x = [], 0
    while True:
        word = random.choice(words)
        if draw.textlength(" ".join(line + [word]), font=font) > 2480 - 600:
            break
        line.append(word)
    draw.text((300, y), " ".join(line), font=font, fill=0)
    y += 60 if random.random() > 0.1 else 120
page.save(sys.argv[1])
PY
"$im" "$work/page-text.png" -colorspace Gray -depth 8 -define png:color-type=0 "$work/page.png"
"$im" "$work/page.png" -threshold 55% -type Bilevel "$work/bilevel.png"
"$im" "$work/page.png" -shave 260x210 -attenuate 0.6 +noise Gaussian -colorspace Gray \
  -bordercolor white -border 40 -depth 8 -define png:color-type=0 "$work/noisy.png"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-8s %-12s %10s %10s %6s %8s %8s %6s %8s %8s %6s\n' picture IHDR wt_bytes im_bytes ratio \
  wt_wall im_wall ratio wt_cpu im_cpu ratio
for kind in page bilevel noisy; do
  input="$work/$kind.png"
  box=$("$im" "$input" -format '%@' info:)
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/$kind.json" \
    -n whitetrim "$build/whitetrim $input" \
    -n imagemagick "$im $input -crop $box +repage $work/im-$kind.png" >/dev/null
  read -r wt_wall im_wall wt_cpu im_cpu < <(/usr/bin/python3 - "$work/$kind.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
wt, im = results["whitetrim"], results["imagemagick"]
print(wt["mean"], im["mean"], wt["user"] + wt["system"], im["user"] + im["system"])
PY
)
  # The same pixels, and the output's colour type and depth.
  ihdr=$(/usr/bin/python3 - "$work/~$kind.png" "$work/im-$kind.png" <<'PY'
import struct, sys
from PIL import Image
a, b = (Image.open(p) for p in sys.argv[1:3])
if a.size != b.size or a.convert("L").tobytes() != b.convert("L").tobytes():
    sys.exit("outputs differ: %s %s" % (a.size, b.size))
depth, colour_type = struct.unpack(">BB", open(sys.argv[1], "rb").read()[24:26])
print("type%d/%dbit" % (colour_type, depth))
PY
)
  wt_bytes=$(stat -c %s "$work/~$kind.png")
  im_bytes=$(stat -c %s "$work/im-$kind.png")
  awk -v k="$kind" -v h="$ihdr" -v wb="$wt_bytes" -v ib="$im_bytes" -v w="$wt_wall" -v i="$im_wall" \
    -v wc="$wt_cpu" -v ic="$im_cpu" \
    'BEGIN { printf "%-8s %-12s %10d %10d %6.3f %7.3fs %7.3fs %6.3f %7.3fs %7.3fs %6.3f\n",
             k, h, wb, ib, wb / ib, w, i, w / i, wc, ic, wc / ic }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ratio: whitetrim / ImageMagick (bytes of the whole file; mean wall and CPU time)"
