#!/usr/bin/env bash
# Renders the program's icon from its drawing, data/icons/whitetrim.svg, into
# the files kept beside it: a PNG at each size the desktops ask for, and
# whitetrim.ico holding all of them for the Windows program. Run it after
# changing the drawing, and commit what it writes; the builds only copy these.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
sizes=(16 32 48 256)
for size in "${sizes[@]}"; do
  rsvg-convert --width "$size" --height "$size" whitetrim.svg -o "whitetrim-$size.png"
done
# The small sizes as bitmaps, which every Windows version reads; 256 as PNG,
# as Windows keeps its large icons.
icotool --create --output whitetrim.ico whitetrim-16.png whitetrim-32.png whitetrim-48.png \
  --raw=whitetrim-256.png
ls -l whitetrim-*.png whitetrim.ico
