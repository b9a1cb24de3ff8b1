#!/usr/bin/env bash
# What a run with a picture named saves by loading the GTK dialog module only
# when a dialog is needed: a plain run against the same run with the module
# loaded and GTK started first (startup_with_dialogs), both on a display of
# their own (Xvfb), same picture, same machine, same session.
#
#   bench/startup_bench.sh [build-folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for tool in hyperfine Xvfb; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
for file in whitetrim startup_with_dialogs libwhitetrim-gtk.so; do
  [ -e "$build/$file" ] || { echo "missing $build/$file: build first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it is ready.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
read -r number <"$work/display"
export DISPLAY=":$number" HOME="$work/home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
mkdir -p "$HOME"

/usr/bin/python3 - "$work/scan.png" <<'PY'
import sys
from PIL import Image, ImageDraw
im = Image.new("RGB", (1024, 768), "white")
ImageDraw.Draw(im).rectangle((100, 80, 900, 700), fill=(40, 90, 160))
im.save(sys.argv[1])
PY

plain=$(realpath "$build/whitetrim")
loaded=$(realpath "$build/startup_with_dialogs")
hyperfine -N --warmup 3 --runs 40 --export-json "$work/times.json" \
  --command-name "picture named (module not loaded)" "$plain $work/scan.png" \
  --command-name "module loaded and GTK started" "$loaded $work/scan.png"

/usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
plain, loaded = json.load(open(sys.argv[1]))["results"]
for name in ("mean", "median", "min"):
    print("start-up cost saved per run (%s): %.1f ms (%.1f ms against %.1f ms, %.1fx)"
          % (name, (loaded[name] - plain[name]) * 1000, plain[name] * 1000,
             loaded[name] * 1000, loaded[name] / plain[name]))
PY
