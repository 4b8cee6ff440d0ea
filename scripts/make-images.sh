#!/usr/bin/env bash
# Draws the toolbar, photo-box and login pictures into resources/images with Debian's
# ImageMagick. Every picture is drawn at four times its size and scaled down, so the small
# icons come out smooth. Run again after changing a drawing; the JPEG files are committed.
#   bash scripts/make-images.sh [output-folder]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/resources/images}
mkdir -p "$out"

CONVERT=/usr/bin/convert
[ -x "$CONVERT" ] || CONVERT=$(command -v convert)
FONT=DejaVu-Sans-Bold

# icon NAME WIDTH HEIGHT DRAW-ARGS...: a white rounded tile with a grey rim, then the drawing
# (coordinates on the 4x canvas), scaled to WIDTH x HEIGHT.
icon() {
  local name=$1 w=$2 h=$3
  shift 3
  local W=$((w * 4)) H=$((h * 4))
  "$CONVERT" -size "${W}x${H}" xc:'#eef1f5' \
    -fill white -stroke '#8a94a3' -strokewidth 4 \
    -draw "roundrectangle 2,2 $((W - 3)),$((H - 3)) 14,14" \
    "$@" \
    -resize "${w}x${h}!" -strip -quality 92 "$out/$name.jpg"
}

# Bottom row: 30 x 30.
S=30

# Exit: a red power sign.
icon off $S $S -fill none -stroke '#c62828' -strokewidth 11 \
  -draw "arc 26,30 94,98 -60,240" -draw "line 60,18 60,58"

# Add New: a green disc with a white plus.
icon addnew $S $S -fill '#2e7d32' -stroke none -draw "circle 60,60 60,16" \
  -fill white -draw "rectangle 53,32 67,88" -draw "rectangle 32,53 88,67"

# Edit: a yellow pencil going down to the left.
icon edit $S $S -stroke '#5d4037' -strokewidth 3 -fill '#f9a825' \
  -draw "polygon 78,18 102,42 48,96 24,72" \
  -fill '#ffccbc' -draw "polygon 24,72 48,96 16,104" \
  -fill '#e57373' -draw "polygon 78,18 102,42 110,34 86,10" \
  -fill '#5d4037' -draw "polygon 16,104 22,88 32,98"

# Done: a green check mark.
icon done $S $S -fill none -stroke '#2e7d32' -strokewidth 16 -draw "stroke-linecap round stroke-linejoin round polyline 24,62 48,86 96,34"

# Cancel (also the stop picture of a running import): a red cross.
icon cancel $S $S -fill none -stroke '#c62828' -strokewidth 16 \
  -draw "line 30,30 90,90" -draw "line 90,30 30,90"

# Delete: a waste bin.
icon delete $S $S -stroke '#37474f' -strokewidth 4 -fill '#90a4ae' \
  -draw "polygon 32,36 88,36 82,104 38,104" \
  -draw "rectangle 24,26 96,36" -draw "rectangle 50,16 70,26" \
  -stroke '#37474f' -strokewidth 5 -draw "line 48,46 50,94" -draw "line 60,46 60,94" -draw "line 72,46 70,94"

# Export: a sheet with a blue arrow leaving it to the right.
icon export $S $S -stroke '#546e7a' -strokewidth 4 -fill white \
  -draw "polygon 16,14 58,14 74,30 74,106 16,106" \
  -stroke '#90a4ae' -strokewidth 4 -draw "line 26,42 60,42" -draw "line 26,56 52,56" -draw "line 26,70 60,70" -draw "line 26,84 52,84" \
  -stroke none -fill '#1565c0' -draw "rectangle 46,54 82,74" -draw "polygon 80,40 108,64 80,88"

# Import: a sheet with a green arrow coming into it from the right.
icon import $S $S -stroke '#546e7a' -strokewidth 4 -fill white \
  -draw "polygon 16,14 58,14 74,30 74,106 16,106" \
  -stroke '#90a4ae' -strokewidth 4 -draw "line 26,42 60,42" -draw "line 26,56 52,56" -draw "line 26,70 60,70" -draw "line 26,84 52,84" \
  -stroke none -fill '#2e7d32' -draw "rectangle 74,54 108,74" -draw "polygon 76,40 48,64 76,88"

# Database Open: a blue cylinder.
icon dbopen $S $S -stroke '#0d47a1' -strokewidth 4 -fill '#64b5f6' \
  -draw "rectangle 24,30 96,92" -draw "ellipse 60,92 36,12 0,180" \
  -stroke none -draw "rectangle 26,30 94,90" \
  -stroke '#0d47a1' -draw "line 24,30 24,92" -draw "line 96,30 96,92" \
  -fill none -draw "arc 24,52 96,76 0,180" -draw "arc 24,72 96,96 0,180" \
  -fill '#bbdefb' -draw "ellipse 60,30 36,12 0,360"

# Page buttons: 30 x 27 arrows; their words are the tooltips, in the user's language.
page() {
  local name=$1
  shift 1
  local draws=()
  for d in "$@"; do draws+=(-draw "$d"); done
  icon "$name" 30 27 -stroke none -fill '#1565c0' "${draws[@]}"
}
page first "rectangle 30,30 38,78" "polygon 86,30 86,78 42,54"
page previous "polygon 80,30 80,78 36,54"
page next "polygon 40,30 40,78 84,54"
page last "polygon 34,30 34,78 78,54" "rectangle 82,30 90,78"

# Undo (30 x 30): an arrow turning back to the left, its head at the left end.
icon undo $S $S -fill none -stroke '#1565c0' -strokewidth 12 -draw "arc 30,34 96,100 180,400" \
  -stroke none -fill '#1565c0' -draw "polygon 14,56 50,56 32,84"

# Find doubles (30 x 30): two cards, one behind the other, joined by an equals sign.
icon doubles $S $S -stroke '#546e7a' -strokewidth 4 -fill '#e3f2fd' -draw "roundrectangle 14,16 70,76 8,8" \
  -fill '#bbdefb' -draw "roundrectangle 48,44 104,104 8,8" \
  -stroke none -fill '#1565c0' -draw "rectangle 62,62 90,68" -draw "rectangle 62,78 90,84"

# Sort (48 x 48): A over Z beside a downward arrow.
icon sort 48 48 -fill '#263238' -stroke none -font "$FONT" -pointsize 72 \
  -annotate +22+90 "A" -annotate +22+172 "Z" \
  -fill '#1565c0' -draw "rectangle 130,30 148,140" -draw "polygon 112,132 166,132 139,172"

# Find (48 x 48): a magnifying glass.
icon find 48 48 -fill '#e3f2fd' -stroke '#263238' -strokewidth 14 -draw "circle 80,80 80,36" \
  -stroke '#5d4037' -strokewidth 22 -draw "line 114,114 160,160"

# Upload Image (48 x 35): a landscape picture with an upward arrow.
icon upimage 48 35 -stroke '#546e7a' -strokewidth 5 -fill '#bbdefb' -draw "rectangle 14,14 132,126" \
  -stroke none -fill '#43a047' -draw "polygon 16,124 58,64 92,108 110,88 130,124" \
  -fill '#fdd835' -draw "circle 104,44 104,32" \
  -fill '#c62828' -draw "rectangle 150,60 170,126" -draw "polygon 136,64 184,64 160,24"

# Photo box start picture (320 x 240): a head-and-shoulders outline; the box writes "No photo"
# above it in the user's language.
"$CONVERT" -size 1280x960 gradient:'#f5f7fa-#dfe5ec' \
  -fill '#b0bec5' -stroke none -draw "circle 640,440 640,290" \
  -draw "ellipse 640,960 340,300 180,360" \
  -resize 320x240! -strip -quality 92 "$out/engdeu.jpg"

# Login picture (362 x 120): the product name beside an address-book card.
"$CONVERT" -size 1448x480 gradient:'#1565c0-#0d47a1' \
  -fill white -stroke none -draw "roundrectangle 80,70 420,410 30,30" \
  -fill '#90caf9' -draw "circle 180,190 180,130" -draw "ellipse 180,330 90,70 180,360" \
  -fill '#1565c0' -draw "rectangle 270,150 380,170" -draw "rectangle 270,210 380,230" -draw "rectangle 270,270 360,290" \
  -fill '#ffb300' -draw "rectangle 420,110 450,170" -draw "rectangle 420,310 450,370" \
  -fill white -font "$FONT" -pointsize 132 -annotate +510+270 "Corvinadex" \
  -fill '#bbdefb' -font DejaVu-Sans -pointsize 64 -annotate +516+370 "address book" \
  -resize 362x120! -strip -quality 92 "$out/login.jpg"

echo "make-images: pictures written to $out"
