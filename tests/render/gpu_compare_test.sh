#!/usr/bin/env bash
# Draws one screen of tests/snapshots/screens.txt in each language through the
# GPU rasteriser (OpenGL ES 3 under Xvfb, Mesa's llvmpipe) and holds it
# against the software rasteriser's picture of the same draw list.
# Usage: gpu_compare_test.sh QUORVANE_GPU_COMPARE NAME
#
# The tolerance: a pixel differs when a channel is more than 8 levels off.
# Rectangles, pictures and glyphs are worked out per pixel as the software
# does, so they stay within a level or two (blending rounds differently, and
# the GPU filters textures with fewer bits of weight). Shapes' edges are
# multisampled 4× where the software measures the cover of 4 rows exactly
# across, so an edge pixel may be up to a quarter off: they make the share of
# differing pixels, under 2.5% of a screen (a furnished wall with many
# outlined shapes comes to 1.7%), and none of them is off by more
# than 100 levels (four samples misjudge an edge's cover by at most about
# 3/8, some 96 levels between black and white); a glyph, a sprite or a shape
# missing or misplaced is more.
set -u
. "$(dirname "$0")/../window_session.sh"
# Under the sanitizers: Mesa's driver and the D-Bus library it loads keep
# allocations that the program can neither free nor name (the driver is
# unloaded at exit), so leaks are not looked for here; the same drawing code
# is leak-checked by the snapshot and render tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
program=$(readlink -f "$1")
name=$2
tolerance=8
max_share=0.025
max_levels=100
here=$(cd "$(dirname "$0")/../snapshots" && pwd)
for tool in Xvfb; do
  command -v "$tool" >/dev/null || { echo "gpu compare: $tool is missing (Debian: xvfb); skipped"; exit 77; }
done
line=$(grep -E "^$name[[:space:]]" "$here/screens.txt" | head -1)
[ -n "$line" ] || { echo "gpu compare: no screen $name in screens.txt" >&2; exit 2; }
scene=$(awk '{print $2}' <<<"$line")
commands=$(sed -E 's/^[^[:space:]]+[[:space:]]+[^[:space:]]+[[:space:]]+//' <<<"$line")
store=""
size=360x640
# Leading options, as the snapshot test reads them: store:FILE, size:WxH.
while [[ $commands == store:* || $commands == size:* ]]; do
  option=$(awk '{print $1}' <<<"$commands")
  commands=$(sed -E 's/^[^[:space:]]+[[:space:]]+//' <<<"$commands")
  case $option in
    store:*) store=${option#store:} ;;
    size:*) size=${option#size:} ;;
  esac
done

open_session
start_xvfb 640x480x24 || { echo "gpu compare: $xvfb_error" >&2; exit 1; }
export LIBGL_ALWAYS_SOFTWARE=1

failed=0
for lang in ja ko en; do
  tr ';' '\n' <<<"$commands" >"$work/script"
  rm -rf "$work/store" && mkdir "$work/store"
  [ -n "$store" ] && cp "$here/stores/$store" "$work/store/preferences.txt"
  "$program" --name "$name.$lang" --scene "$scene" --lang "$lang" --store "$work/store" --size "$size" \
    --tolerance $tolerance --max-share $max_share --max-levels $max_levels "$work/script"
  status=$?
  [ $status -eq 77 ] && exit 77
  [ $status -ne 0 ] && failed=1
done
exit $failed
