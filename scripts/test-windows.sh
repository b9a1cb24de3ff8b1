#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and tests the 64-bit
# one under Wine: its unit tests through ctest, then the tests of
# tests/windows: its resources read back, the end-to-end tests, which
# compare its output with the Linux build's in build/ (scripts/test.sh makes
# that first), and the installer installed, used and uninstalled. The 32-bit program is built but not
# run: 32-bit code cannot run on every machine that runs this.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/build-windows.sh --tests
[ -x build/whitetrim ] || { echo "build/whitetrim is missing: run scripts/test.sh" >&2; exit 1; }

# The build folder's own Wine prefix, quiet and without installer prompts;
# its wineserver is stopped at the end, whatever happens.
export WINEPREFIX=$root/build-windows/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8
stop_wine() { timeout 30 wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== Wine prefix (once)"
  WHITETRIM_WINE_TIMEOUT=180 scripts/wine-run.sh wineboot --init
  timeout 60 wineserver -w || true
fi

echo "== unit tests under Wine"
# Without a display no dialog can be shown, which the tests of the trim flow
# expect; the window tests make real windows, on a display of their own.
env -u DISPLAY ctest --test-dir build-windows --output-on-failure --no-tests=error \
  -j"$(nproc)" --timeout 300 \
  -E '^platform_dialog_tests$'
timeout 60 wineserver -k 2>/dev/null || true
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build-windows --output-on-failure --no-tests=error --timeout 300 \
  -R '^platform_dialog_tests$'

echo "== whitetrim.exe under Wine, its resources, the installer and the zip"
# The installer's test installs into this prefix and checks that the
# uninstaller leaves it as it found it.
(cd tests/windows && WHITETRIM_EXE=$root/build-windows/whitetrim.exe \
  WHITETRIM_BIN=$root/build/whitetrim PYTHONDONTWRITEBYTECODE=1 \
  timeout 900 /usr/bin/python3 -m unittest -v test_resources test_wine test_installer)
