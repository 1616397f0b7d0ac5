#!/bin/sh
# The installed layout and the .deb: `cmake --install` into a staging folder
# (files present, desktop entry and AppStream metadata valid, the man page
# naming every option of --help and clean for mandoc), then `cpack -G DEB`
# (contents, Depends and Recommends, and Debian's lintian, where installed,
# with nothing to say).
#   tests/install/check-install.sh <build folder>
set -e
BUILD=$(cd "${1:-build}" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$WORK/stage/usr" >/dev/null
cd "$WORK/stage"
for f in usr/bin/Tamric_Axiscope \
         usr/share/applications/org.tamric.axiscope.desktop \
         usr/share/metainfo/org.tamric.axiscope.metainfo.xml \
         usr/share/man/man1/Tamric_Axiscope.1.gz \
         usr/share/icons/hicolor/scalable/apps/org.tamric.axiscope.svg \
         usr/share/doc/tamric-axiscope/copyright \
         usr/share/doc/tamric-axiscope/changelog.gz \
         usr/share/polkit-1/actions/org.tamric.axiscope.policy; do
  [ -s "$f" ] || fail "missing $f"
done
for size in 16 32 48 64 128 256; do
  icon=usr/share/icons/hicolor/${size}x$size/apps/org.tamric.axiscope.png
  [ -s "$icon" ] || fail "missing $icon"
  file "$icon" | grep -q "$size x $size" || fail "$icon is not $size x $size: $(file -b "$icon")"
done
gzip -dc usr/share/man/man1/Tamric_Axiscope.1.gz >"$WORK/man.1"
if command -v mandoc >/dev/null 2>&1; then
  lint=$(mandoc -Tlint "$WORK/man.1" 2>&1) || true
  [ -z "$lint" ] || fail "mandoc -Tlint: $lint"
fi
desktop-file-validate usr/share/applications/org.tamric.axiscope.desktop ||
  fail "the desktop entry is not valid"
appstreamcli validate --no-net --pedantic usr/share/metainfo/org.tamric.axiscope.metainfo.xml ||
  fail "the AppStream metadata is not valid"

# The man page stays true to --help: every option of one is in the other.
usr/bin/Tamric_Axiscope --help >"$WORK/help.txt"
man_options=$(sed -n 's/^\.B[IR]* *\(\\-[-A-Za-z\\]*\).*/\1/p' "$WORK/man.1" |
  sed 's/\\-/-/g' | sort -u)
help_options=$(grep -o '^ *-[-A-Za-z]*' "$WORK/help.txt" | tr -d ' ' | sort -u)
[ "$man_options" = "$help_options" ] ||
  fail "man page options ($(echo $man_options)) differ from --help ($(echo $help_options))"

# The package.
(cd "$BUILD" && cpack -G DEB -B "$WORK/deb" >/dev/null) || fail "cpack failed"
DEB=$(ls "$WORK"/deb/*.deb)
contents=$(dpkg-deb -c "$DEB")
for f in ./usr/bin/Tamric_Axiscope ./usr/share/applications/org.tamric.axiscope.desktop \
         ./usr/share/metainfo/org.tamric.axiscope.metainfo.xml ./usr/share/man/man1/Tamric_Axiscope.1.gz \
         ./usr/share/icons/hicolor/64x64/apps/org.tamric.axiscope.png; do
  echo "$contents" | grep -q " $f\$" || fail "the package lacks $f"
done
# The polkit action names the program where the package puts it.
dpkg-deb -x "$DEB" "$WORK/unpacked"
grep -q '>/usr/bin/Tamric_Axiscope</annotate>' \
  "$WORK/unpacked/usr/share/polkit-1/actions/org.tamric.axiscope.policy" ||
  fail "the polkit action does not name /usr/bin/Tamric_Axiscope"
depends=$(dpkg-deb -f "$DEB" Depends)
for lib in libqt6gui6 libqt6widgets6 libqt6core6 libevdev2 libjpeg62-turbo libxcb1 libc6; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
dupes=$(echo "$depends" | tr ',' '\n' | sed 's/^ *\([^ ]*\).*/\1/' | sort | uniq -d)
[ -z "$dupes" ] || fail "Depends names $dupes twice: $depends"
dpkg-deb -f "$DEB" Recommends | grep -q qt6-wayland || fail "Recommends lacks qt6-wayland"
if command -v lintian >/dev/null 2>&1; then
  # Every tag, down to the pedantic ones, is a failure.
  lintian -EvIL +pedantic --fail-on error,warning,info,pedantic "$DEB" >"$WORK/lintian.txt" 2>&1 ||
    fail "lintian: $(grep -v '^N:' "$WORK/lintian.txt")"
  tags=$(grep -E '^[EWIPX]: ' "$WORK/lintian.txt" || true)
  [ -z "$tags" ] || fail "lintian: $tags"
else
  echo "check-install: lintian is not installed; the package was not checked by it"
fi
echo "Install layout and package: $(basename "$DEB"), Depends: $depends"
