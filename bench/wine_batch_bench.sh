#!/usr/bin/env bash
# The Windows program's batch under Wine: 8 pictures (JPEG, 3200 × 2200,
# grain in a white frame: about 7 megapixels, a phone photo's size) in one
# run of the program under test,
# against the same 8 pictures trimmed one after another in one run of an
# earlier program that had no threads (typically the previous commit's
# build-windows/whitetrim.exe), in the same run. Prints hyperfine's wall
# means and their ratio, with the load average before and after.
#   bench/wine_batch_bench.sh NEW_EXE ONE_AFTER_ANOTHER_EXE [RUNS]   (default: 5 runs)
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 NEW_EXE ONE_AFTER_ANOTHER_EXE [RUNS]" >&2; exit 2; }
new=$(realpath "$1")
old=$(realpath "$2")
runs=${3:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 2; }
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d "${BENCH_DIR:-$root/build-windows}/wine-batch.XXXXXX")
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
/usr/bin/python3 - "$work" <<'PY'
import sys
from PIL import Image
work = sys.argv[1]
for i in range(8):
    grain = Image.effect_noise((3000, 2000), 40).convert("RGB")
    picture = Image.new("RGB", (3200, 2200), (255, 255, 255))
    picture.paste(grain, (100 + i, 100))
    picture.save("%s/p%d.jpg" % (work, i), quality=90)
PY
pictures=$(cd "$work" && ls p*.*)
wineserver -p 2>/dev/null || true  # one server for every run: start-up is not measured
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
(cd "$work" && hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/r.json" \
  -n threads "wine $new $(echo $pictures)" \
  -n one_after_another "wine $old $(echo $pictures)" >/dev/null)
/usr/bin/python3 - "$work/r.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
n, o = r["threads"], r["one_after_another"]
print("8 pictures: threads %.3fs, one after another %.3fs, ratio %.3f" % (n["mean"], o["mean"], n["mean"] / o["mean"]))
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
