#!/usr/bin/env bash
# Draws the web app's icons (a door with a keyhole in a dark room) into
# backends/web/site. Run again after changing the drawing; needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/../backends/web/site"

# draw SIZE SCALE FILE: the door at SCALE of the icon (the maskable icon
# keeps it inside the safe circle).
draw() {
  local size=$1 scale=$2 file=$3
  local s
  s=$(awk -v a="$size" -v b="$scale" 'BEGIN { print a * b / 512 }')
  local c=$((size / 2))
  p() { awk -v v="$1" -v s="$s" -v c="$c" 'BEGIN { printf "%d", c + v * s }'; }
  local r
  r=$(awk -v s="$s" 'BEGIN { printf "%d", 16 * s }')
  convert -size "${size}x${size}" xc:'#1d1733' \
    -fill '#2b2350' -draw "rectangle 0 $(p 150) $size $size" \
    -fill '#c9a76a' -draw "roundrectangle $(p -120) $(p -190) $(p 120) $(p 200) $r,$r" \
    -fill '#8a6a3a' -draw "rectangle $(p -96) $(p -166) $(p 96) $(p 176)" \
    -fill '#c9a76a' -draw "rectangle $(p -84) $(p -154) $(p 84) $(p 164)" \
    -fill '#1d1733' -draw "circle $c $(p -10) $c $(p -42)" \
    -fill '#1d1733' -draw "polygon $(p -22) $(p 10) $(p 22) $(p 10) $(p 34) $(p 92) $(p -34) $(p 92)" \
    -fill '#f3e6c4' -draw "circle $(p 62) $(p 20) $(p 62) $(p 8)" \
    -strip "$file"
}

draw 192 1 icon-192.png
draw 512 1 icon-512.png
draw 512 0.72 icon-maskable-512.png
