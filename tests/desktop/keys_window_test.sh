#!/usr/bin/env bash
# Plays the desktop program in a real window under Xvfb with the keyboard
# alone: Tab to Start and Enter into the room, the right arrow to the second
# wall, Tab to the heaven door and Enter into its close-up, Escape back out
# of it, Escape again for the menu, Space on How to play, and Escape to
# close it.
# Usage: keys_window_test.sh QUORVANE_DESKTOP OUT_DIR
# Leaves OUT_DIR/keys_*.png to look at (the focus ring, the close-up, the menu).
set -u
. "$(dirname "$0")/../window_session.sh"
program=$1
out=$2
require_tools "keys window test" Xvfb xdotool import compare
mkdir -p "$out"
open_session
fail() { echo "keys window test: $*" >&2; [ -f "$work/game.log" ] && cat "$work/game.log" >&2; exit 1; }

start_xvfb 720x1100x24 || fail "$xvfb_error"

"$program" --store "$work/store" --lang en --window 540x960 >"$work/game.log" 2>&1 &
game_pid=$!

wait_for() {  # TEXT SECONDS: waits until a line of the game's log is TEXT
  for _ in $(seq $(($2 * 10))); do
    grep -qxF -- "$1" "$work/game.log" && return 0
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended early"
    sleep 0.1
  done
  return 1
}
press() { xdotool key --delay 60 "$@"; }
# Tab until the focus is on NAME, at most TRIES presses.
tab_to() {
  local tries=$2
  for _ in $(seq "$tries"); do
    press Tab
    sleep 0.15
    [ "$(grep '^focus ' "$work/game.log" | tail -1)" = "focus $1" ] && return 0
  done
  fail "Tab never reached $1 (last: $(grep '^focus ' "$work/game.log" | tail -1))"
}
# Presses KEY and expects the log to say it pressed BUTTON.
press_expect() {
  local before
  before=$(grep -c "^key " "$work/game.log")
  press "$1"
  for _ in $(seq 30); do
    [ "$(grep -c "^key " "$work/game.log")" -gt "$before" ] && break
    sleep 0.1
  done
  local said
  said=$(grep "^key " "$work/game.log" | tail -1)
  [ "$said" = "key $2: $3" ] || fail "$1 should press $3, but the game says: ${said:-nothing}"
}

# Presses KEY once a second until the log says it pressed BUTTON, for at
# most SECONDS: while a cover is up the key reaches nothing, and a slow
# build (sanitizers) or a busy machine lifts it later than its 5 s.
press_until() {
  for _ in $(seq "$4"); do
    press "$1"
    sleep 1
    [ "$(grep "^key " "$work/game.log" | tail -1)" = "key $2: $3" ] && return 0
  done
  fail "$1 never pressed $3 (last: $(grep "^key " "$work/game.log" | tail -1))"
}

wait_for "scene QuorvaneTitleScene" 10 || fail "the title scene did not start"
window=$(xdotool search --sync --onlyvisible --name '^QuorvaneRoom$' | head -1)
[ -n "$window" ] || fail "no window named QuorvaneRoom"
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5

tab_to buttonStart 20
press_expect Return Enter buttonStart
wait_for "scene QuorvaneGameScene" 10 || fail "Enter on Start did not lead to the game scene"
sleep 5  # the game opens behind a 5 s blackout
press_until Right Right buttonRight1 20
sleep 1
tab_to buttonZoomHevenDoor 80
sleep 0.3
import -window "$window" "$out/keys_focus_ring.png" || fail "no screenshot of the focus ring"
press_expect Return Enter buttonZoomHevenDoor
sleep 1
import -window "$window" "$out/keys_close_up.png" || fail "no screenshot of the close-up"
press_expect Escape Escape imageZoomHevenDoorBack
sleep 1
import -window "$window" "$out/keys_room.png" || fail "no screenshot of the room"
press_expect Escape Escape buttonMenu
sleep 1
import -window "$window" "$out/keys_menu.png" || fail "no screenshot of the menu"
# The how-to panel tells of the keys in the window; Escape closes it.
tab_to buttonHowToPlay 40
press_expect space Space buttonHowToPlay
sleep 0.5
import -window "$window" "$out/keys_how_to_play.png" || fail "no screenshot of the how-to panel"
press_expect Escape Escape buttonHowToPlayOut

differing=$(compare -metric AE -fuzz 8% "$out/keys_room.png" "$out/keys_menu.png" null: 2>&1)
awk -v d="$differing" 'BEGIN { exit !(d > 20000) }' || fail "the menu did not show (only $differing pixels differ)"
differing=$(compare -metric AE -fuzz 8% "$out/keys_room.png" "$out/keys_close_up.png" null: 2>&1)
awk -v d="$differing" 'BEGIN { exit !(d > 20000) }' || fail "the close-up did not show (only $differing pixels differ)"
echo "keys window test: title, room, close-up, back and menu by keys alone; screenshots in $out"
