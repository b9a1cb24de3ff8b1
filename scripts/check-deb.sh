#!/usr/bin/env bash
# Makes the Debian package in a release build folder and checks it: its
# control fields, its files, Debian's own checks (lintian: any error or
# warning fails), and that the program it holds runs from a scratch root it
# is unpacked into.
set -euo pipefail
build=${1:-build}
cd "$build"
cpack -G DEB >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' CMakeCache.txt)
deb="whitetrim_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "no $deb"; exit 1; }

fail() { echo "check-deb: $*" >&2; exit 1; }
info=$(dpkg-deb --info "$deb")
for field in "Package: whitetrim" "Version: $version" "Depends: .*libc6" "Depends: .*libpng16" \
             "Depends: .*libjpeg62-turbo" "Depends: .*libstdc++6"; do
  grep -q "^ $field" <<<"$info" || fail "no '$field' in the control file"
done
if [ -f libwhitetrim-gtk.so ]; then
  grep -q "^ Recommends: .*libgtk-3-0" <<<"$info" || fail "GTK is not recommended"
fi
grep -q "^ Depends: .*libgtk" <<<"$info" && fail "GTK must not be a dependency"

contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/whitetrim ./usr/share/man/man1/whitetrim.1.gz \
            ./usr/share/applications/whitetrim.desktop ./usr/share/doc/whitetrim/copyright \
            ./usr/share/doc/whitetrim/changelog.gz \
            ./usr/share/icons/hicolor/48x48/apps/whitetrim.png \
            ./usr/share/icons/hicolor/scalable/apps/whitetrim.svg \
            ./usr/share/bash-completion/completions/whitetrim; do
  grep -q " $file\$" <<<"$contents" || fail "no $file in the package"
done
if [ -f libwhitetrim-gtk.so ]; then
  grep -q " ./usr/lib/whitetrim/libwhitetrim-gtk.so\$" <<<"$contents" || fail "no dialog module"
fi

# Informational tags are shown but pass.
lintian --fail-on error,warning --display-level '>=info' "$deb" || fail "lintian finds fault with $deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
said=$("$root/usr/bin/whitetrim" --version)
[ "$said" = "whitetrim $version" ] || fail "the packaged program says '$said'"
grep -q '^Exec="/usr/bin/whitetrim" %F$' "$root/usr/share/applications/whitetrim.desktop" ||
  fail "the desktop entry does not start /usr/bin/whitetrim with %F"
echo "package checked: $build/$deb"
