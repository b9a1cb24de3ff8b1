#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the project's own Wine
# prefix, and never for longer than WHITETRIM_WINE_TIMEOUT seconds (60 by
# default). The prefix is WINEPREFIX when set, else build-windows/wine; it
# is made on first use. CMake runs the cross-built unit tests through this.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wine}
export WINEDEBUG=-all
# No .NET or Gecko installer prompts when the prefix is made, and no menu
# entries, icons or file types of installed programs on the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
mkdir -p "$WINEPREFIX"
exec timeout -k 5 "${WHITETRIM_WINE_TIMEOUT:-60}" wine "$@"
