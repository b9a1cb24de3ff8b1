#!/usr/bin/env bash
# Runs two builds of whitetrim on the same pictures and compares what they
# did: the exit status, the message lines (the newer build may add a cause
# in parentheses after a message) and the output file, byte for byte.
#
#   tests/compare/compare_builds_outputs.sh OLD_BIN NEW_BIN [PICTURE_OR_FOLDER...]
#
# Without pictures: every file of the conformance suites, the samples, the
# README's pictures and the fuzz seeds and regression files. Each picture is
# trimmed under its own name and as .bmp, .png and .jpg, so that every
# reader meets every writer. Prints one line per difference and a summary;
# exits 1 on any difference.
#
# With WHITETRIM_COMPARE_PNG_DATA=1, PNG outputs (and icons' PNG images)
# that differ byte for byte count as the same when their chunks are and
# their image data inflates to the same bytes (for a change of the
# compressor). With
# WHITETRIM_COMPARE_SIZES=FILE, a line "picture as name old_bytes new_bytes"
# for every output goes into FILE.
set -euo pipefail
old_bin=$(realpath "$1")
new_bin=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")/../.." && pwd)
corpus=${WHITETRIM_CORPUS:-$here/../shared/corpus}
[ -d "$corpus" ] || corpus=/work/shared/corpus
if [ $# -eq 0 ]; then
  set -- "$corpus" "$here/samples" "$here/docs" "$here/fuzz/seeds" "$here/fuzz/regressions"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/old" "$work/new"

# The message lines of a run, with any cause a newer build adds removed.
strip_causes() { sed -E 's/ \([^()]*\)$//' "$1"; }

pictures=0
differences=0
while IFS= read -r -d '' picture; do
  base=$(basename "$picture")
  for name in "$base" "${base%.*}.bmp" "${base%.*}.png" "${base%.*}.jpg"; do
    for side in old new; do
      rm -rf "${work:?}/$side"/*
      cp "$picture" "$work/$side/$name"
      bin=$old_bin
      [ $side = new ] && bin=$new_bin
      set +e
      (cd "$work/$side" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 "$bin" "$name" \
        >"$work/$side.out" 2>"$work/$side.err")
      echo $? >"$work/$side.status"
      set -e
    done
    pictures=$((pictures + 1))
    what=""
    cmp -s "$work/old.status" "$work/new.status" ||
      what+=" status $(cat "$work/old.status")->$(cat "$work/new.status")"
    [ "$(strip_causes "$work/old.err")" = "$(strip_causes "$work/new.err")" ] ||
      what+=" messages [$(tr '\n' '|' <"$work/old.err")] -> [$(tr '\n' '|' <"$work/new.err")]"
    if [ -e "$work/old/~$name" ] || [ -e "$work/new/~$name" ]; then
      if [ -n "${WHITETRIM_COMPARE_SIZES:-}" ] && [ -e "$work/old/~$name" ] &&
         [ -e "$work/new/~$name" ]; then
        echo "$picture as $name $(stat -c %s "$work/old/~$name") $(stat -c %s "$work/new/~$name")" \
          >>"$WHITETRIM_COMPARE_SIZES"
      fi
      if ! cmp -s "$work/old/~$name" "$work/new/~$name" 2>/dev/null; then
        if [ "${WHITETRIM_COMPARE_PNG_DATA:-0}" = 1 ] && [[ ${name##*.} == @(png|ico) ]] &&
           [ -e "$work/old/~$name" ] && [ -e "$work/new/~$name" ]; then
          why=$(/usr/bin/python3 "$here/tests/compare/png_same_data.py" "$work/old/~$name" "$work/new/~$name" 2>&1) ||
            what+=" output differs ($why)"
        else
          what+=" output differs"
        fi
      fi
    fi
    if [ -n "$what" ]; then
      differences=$((differences + 1))
      echo "DIFF $picture as $name:$what"
    fi
  done
done < <(find "$@" -type f ! -name '*.md' ! -name '*.txt' ! -name 'README*' ! -name 'LICENSE*' \
           ! -name '*.html' -print0 | sort -z)
echo "compared $pictures runs: $differences differences"
[ "$differences" -eq 0 ]
