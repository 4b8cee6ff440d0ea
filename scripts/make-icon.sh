#!/usr/bin/env bash
# Draws the desktop icon resources/icons/corvinadex.png (an address book card) with ImageMagick.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/resources/icons/corvinadex.png"
mkdir -p "$(dirname "$out")"
convert -size 48x48 xc:none -fill '#2b5d8a' -draw 'roundrectangle 2,2 45,45 8,8' \
  -fill white -draw 'rectangle 12,10 36,38' \
  -fill '#2b5d8a' -draw 'circle 24,20 24,15' -draw 'ellipse 24,34 9,6 180,360' \
  -fill '#f2b134' -draw 'rectangle 8,14 12,18' -draw 'rectangle 8,24 12,28' -draw 'rectangle 8,34 12,38' \
  "$out"
