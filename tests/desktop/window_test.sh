#!/usr/bin/env bash
# Plays the desktop program in a real window under Xvfb: the title shows, a
# mouse click on Start leads to the game scene, and the window then shows it.
# Usage: window_test.sh QUORVANE_DESKTOP OUT_DIR [gpu|nogl]
#   gpu:  the window draws with OpenGL ES (Mesa's llvmpipe), and says so;
#   nogl: no GL library can be loaded: the window says once that it draws in
#         software, and plays on.
# Leaves OUT_DIR/window_title.png and OUT_DIR/window_game.png to look at.
set -u
. "$(dirname "$0")/../window_session.sh"
program=$1
out=$2
mode=${3:-gpu}
require_tools "window test" Xvfb xdotool import compare convert
mkdir -p "$out"
open_session
fail() { echo "window test: $*" >&2; [ -f "$work/game.log" ] && cat "$work/game.log" >&2; exit 1; }

start_xvfb 720x1100x24 || fail "$xvfb_error"

# The window is 540×960 points; the canvas (2000×3560) fits its height.
width=540
height=960
if [ "$mode" = nogl ]; then
  export SDL_VIDEO_X11_FORCE_EGL=1 SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so.1
else
  export LIBGL_ALWAYS_SOFTWARE=1
fi
"$program" --store "$work/store" --lang en --window ${width}x${height} >"$work/game.log" 2>&1 &
game_pid=$!

wait_for() {  # TEXT SECONDS: waits until the game's log holds TEXT
  for _ in $(seq $(($2 * 10))); do
    grep -qF -- "$1" "$work/game.log" && return 0
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended early"
    sleep 0.1
  done
  return 1
}
wait_for "scene QuorvaneTitleScene" 10 || fail "the title scene did not start"
if [ "$mode" = nogl ]; then
  said=$(grep -c "no GPU drawing" "$work/game.log")
  [ "$said" = 1 ] || fail "the fall back to software drawing was said $said times, not once"
else
  grep -q "drawing with OpenGL ES" "$work/game.log" || fail "the window does not draw with OpenGL ES"
fi
window=$(xdotool search --sync --onlyvisible --name '^QuorvaneRoom$' | head -1)
[ -n "$window" ] || fail "no window named QuorvaneRoom"
sleep 0.5
import -window "$window" "$out/window_title.png" || fail "no screenshot of the title"

# Start sits at layout (0, 300) below the canvas centre.
read -r x y < <(awk -v w=$width -v h=$height 'BEGIN {
  s = w / 2000; if (h / 3560 < s) s = h / 3560
  printf "%d %d\n", w / 2, h / 2 + 300 * s }')
xdotool mousemove --window "$window" "$x" "$y" click 1
wait_for "scene QuorvaneGameScene" 10 || fail "a click on Start did not lead to the game scene"
# The game opens behind a 5 s blackout.
sleep 6
import -window "$window" "$out/window_game.png" || fail "no screenshot of the game"

geometry=$(convert "$out/window_game.png" -format '%wx%h' info:)
[ "$geometry" = "${width}x${height}" ] || fail "the window is $geometry, not ${width}x${height}"
spread=$(convert "$out/window_game.png" -colorspace gray -format '%[fx:standard_deviation]' info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.03) }' || fail "the game window is one flat colour (spread $spread)"
differing=$(compare -metric AE -fuzz 8% "$out/window_title.png" "$out/window_game.png" null: 2>&1)
awk -v d="$differing" -v n=$((width * height)) 'BEGIN { exit !(d > n / 5) }' ||
  fail "the game window looks like the title (only $differing pixels differ)"
grep -q "no GPU drawing" "$work/game.log" && [ "$mode" = gpu ] && fail "the window fell back to software drawing"
echo "window test ($mode): title, click on Start, game scene shown; screenshots in $out"
