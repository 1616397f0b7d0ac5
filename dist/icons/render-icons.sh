#!/bin/sh
# Renders the program's PNG icons (the window's, and the desktop's at each
# size the icon theme has) from the one picture, org.tamric.axiscope.svg.
# Run after changing the picture; the PNGs are kept in the repository.
# Needs rsvg-convert (Debian: librsvg2-bin).
set -e
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" org.tamric.axiscope.svg -o "../../app/resources/icon$size.png"
done
