#!/usr/bin/env bash
# Regenerates the program's artwork with ImageMagick: app.ico (a padlock at 16, 32 and 48 pixels,
# 32-bit with alpha), container.ico (the icon of .vpak files: a page with a folded corner and the
# padlock on it, same sizes) and version.bmp (the padlock, 80x80, 24-bit on a light background).
# The build does not run this script; the generated files are committed beside it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A U-shaped band around (128,88): a half ring of radii r1 > r2 with straight legs down to y 132.
band() {  # band COLOUR R1 R2 OUTPUT
  local c=$1 r1=$2 r2=$3 out=$4
  convert -size 256x256 xc:none -fill "$c" \
    -draw "circle 128,88 128,$((88 - r1))" -draw "rectangle $((128 - r1)),88 $((128 + r1)),132" \
    \( -size 256x256 xc:none -fill black \
       -draw "circle 128,88 128,$((88 - r2))" -draw "rectangle $((128 - r2)),88 $((128 + r2)),132" \) \
    -compose DstOut -composite "$out"
}

# The padlock drawn once on a 256-pixel canvas: a steel shackle, a brass body, a dark keyhole.
band '#5f6b7a' 65 35 "$work/shackle.png"
band '#a9b4c2' 56 44 "$work/shine.png"
convert "$work/shackle.png" "$work/shine.png" -composite \
  -stroke '#7a4e00' -strokewidth 10 -fill '#e0a526' \
  -draw 'roundrectangle 40,114 216,240 24,24' \
  -stroke none -fill '#f4c65a' -draw 'roundrectangle 54,126 202,150 10,10' \
  -fill '#3b2608' -draw 'circle 128,172 128,152' \
  -draw 'polygon 117,180 139,180 135,216 121,216' \
  "$work/lock.png"

for size in 48 32 16; do
  convert "$work/lock.png" -filter Lanczos -resize ${size}x${size} \
    -channel RGBA -depth 8 "PNG32:$work/lock-$size.png"
done
# BMP entries (not PNG) keep the icon readable by every icon loader.
convert "$work/lock-48.png" "$work/lock-32.png" "$work/lock-16.png" \
  -define icon:format=bmp app.ico

# The container: a white page with a folded corner, the padlock over its lower right part.
convert -size 256x256 xc:none -stroke '#5f6b7a' -strokewidth 8 -fill '#fbfcfe' \
  -draw 'polygon 44,12 168,12 220,64 220,244 44,244' \
  -fill '#d5dce5' -draw 'polygon 168,12 168,64 220,64' \
  -stroke '#a9b4c2' -strokewidth 8 \
  -draw 'line 72,72 144,72' -draw 'line 72,100 192,100' -draw 'line 72,128 120,128' \
  \( "$work/lock.png" -filter Lanczos -resize 160x160 \) -geometry +96+96 -composite \
  "$work/container.png"
for size in 48 32 16; do
  convert "$work/container.png" -filter Lanczos -resize ${size}x${size} \
    -channel RGBA -depth 8 "PNG32:$work/container-$size.png"
done
convert "$work/container-48.png" "$work/container-32.png" "$work/container-16.png" \
  -define icon:format=bmp container.ico

convert -size 80x80 xc:'#eef3f9' \
  \( "$work/lock.png" -filter Lanczos -resize 64x64 \) -gravity center -composite \
  -alpha off -type TrueColor BMP3:version.bmp
