#!/usr/bin/env bash
# The headless program against scripts and stores built to hang or flood it:
# waits of no sensible length, snapshots aimed at devices and links, a store
# of a million empty lines. Each ends at once with a clear message, and
# nothing that was there is replaced.
#   hostile_script_game.sh QUORVANE_HEADLESS
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "hostile script, $case: $*" >&2; failed=1; }

# expect_run STATUS TEXT SCRIPT [OPTIONS...]: the run ends with STATUS and its
# standard error holds TEXT.
expect_run() {
  local want=$1 text=$2 script=$3
  shift 3
  timeout 60 "$program" "$@" <<<"$script" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" = "$want" ] || fail "ended with status $status, not $want: $(head -c 300 "$work/err")"
  [ -z "$text" ] || grep -qF -- "$text" "$work/err" || fail "standard error lacks \"$text\": $(head -c 300 "$work/err")"
}

for seconds in 1e12 1e300 nan inf -1 3600.5; do
  case="wait $seconds"
  expect_run 2 "wait needs a number of seconds from 0 to 3600, got $seconds" "wait $seconds"
done

case="snapshot over a device"
expect_run 2 "snapshot: /dev/null is there and is not a regular file; not replaced" "snapshot /dev/null"
[ -c /dev/null ] || fail "/dev/null is no longer a device"

case="snapshot over a link"
echo "kept" >"$work/target"
ln -s "$work/target" "$work/link.png"
expect_run 2 "is there and is not a regular file" "snapshot $work/link.png"
[ -L "$work/link.png" ] && [ "$(cat "$work/target")" = kept ] || fail "the link or what it points at was replaced"

case="snapshot to a new file"
expect_run 0 "" "snapshot $work/new.png"
[ -s "$work/new.png" ] || fail "no picture was written"

case="a store of a million empty lines"
mkdir "$work/store"
{ echo "quorvane-store 1"; head -c 1000000 /dev/zero | tr '\0' '\n'; echo "end 0 00000000"; } >"$work/store/preferences.txt"
expect_run 0 "more reports of lines that are not \"KEY VALUE\" left out" "expect scene QuorvaneTitleScene" --store "$work/store"
lines=$(wc -l <"$work/err")
[ "$lines" -lt 30 ] || fail "$lines lines of reports"

exit $failed
