#!/usr/bin/env bash
# The whole game against stores that cannot be read or written as they should:
# a very large file, a store folder that is a file, a read-only folder, a FIFO,
# a second copy of the game holding the store. Each is reported on standard
# error, the game starts and goes on into the room, a run whose saves failed
# ends with status 1, and a good record that was there stays byte for byte.
#   damaged_store_game.sh QUORVANE_HEADLESS CONTENT_DIR
set -u
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
failed=0

# The program and its content are copied into the work folder, so that
# another user can run them wherever the tree lies.
mkdir "$work/bin"
cp "$1" "$work/bin/quorvane-headless"
cp -r "$2" "$work/content"
chmod -R a+rX "$work/bin" "$work/content"
program=$work/bin/quorvane-headless

fail() { echo "damaged store, $case: $*" >&2; failed=1; }

# A whole record as the store writes it, with its checksum.
record() {
  local body=$'quorvane-store 1\n' count=0
  for pair in "$@"; do body+="${pair% *} ${pair#* }"$'\n'; count=$((count + 1)); done
  printf '%s' "$body"
  printf 'end %d %s\n' "$count" "$(printf '%s' "$body" | python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(sys.stdin.buffer.read()))')"
}

# run AS STORE [STATUS]: the game on STORE, its script on standard input; AS
# is "self" or "nobody" (root does not feel a read-only folder). A run whose
# saves failed ends with status 1.
run() {
  local as=$1 store=$2 want=${3:-0}
  local runner=()
  if [ "$as" = nobody ] && [ "$(id -u)" -eq 0 ]; then
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  fi
  # A bound, so that a run waiting on something it opened fails rather than hangs.
  timeout 60 "${runner[@]}" "$program" --content "$work/content" --store "$store" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" != "$want" ]; then
    fail "the game ended with status $status, not $want"
    cat "$work/out" "$work/err" >&2
  fi
}

expect_stderr() {
  grep -qF -- "$1" "$work/err" || { fail "standard error lacks: $1"; cat "$work/err" >&2; }
}

# New game from the title: deletes the record's keys and flushes, then the
# room starts 5 s later.
new_game=$'tap buttonNewGame\ntap buttonDeleteYes\nwait 5\nexpect scene QuorvaneGameScene\nexpect flag doesHaveSun 0\n'

case="a very large file"
mkdir "$work/large"
{ record "P_ClearFirst 1" "P_Sun 1"; head -c $((5 * 1024 * 1024)) /dev/zero | tr '\0' 'x'; } >"$work/large/preferences.txt"
cp "$work/large/preferences.txt" "$work/large.orig"
run self "$work/large" <<<$'expect flag ClearFirst 1\n'"$new_game"$'expect pref P_ClearFirst 1\nexpect pref P_Sun absent\n'
expect_stderr "larger than 1 MiB"
cmp -s "$work/large.orig" "$work/large/preferences.damaged.txt" || fail "the large file was not kept whole beside the new record"

case="a store folder that is a file"
echo "not a folder" >"$work/file"
cp "$work/file" "$work/file.orig"
run self "$work/file" 1 <<<$'expect flag ClearFirst 0\n'"$new_game"
expect_stderr "$work/file/preferences.txt: Not a directory"
expect_stderr "cannot create the folder $work/file"
expect_stderr "save(s) of the progress failed in this run"
cmp -s "$work/file.orig" "$work/file" || fail "the file in the folder's place was changed"

case="a read-only folder"
if [ "$(id -u)" -eq 0 ] && ! setpriv --reuid=65534 --regid=65534 --clear-groups -- true 2>/dev/null; then
  echo "damaged store, $case: skipped, cannot run as another user" >&2
else
  mkdir "$work/readonly"
  record "P_ClearFirst 1" "P_Sun 1" >"$work/readonly/preferences.txt"
  cp "$work/readonly/preferences.txt" "$work/readonly.orig"
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$work/readonly"
  chmod 555 "$work/readonly"
  run nobody "$work/readonly" 1 <<<$'expect flag ClearFirst 1\n'"$new_game"
  expect_stderr "cannot open the lock $work/readonly/preferences.lock: Permission denied"
  cmp -s "$work/readonly.orig" "$work/readonly/preferences.txt" || fail "the old record was changed"
  [ -e "$work/readonly/preferences.txt.tmp" ] && fail "a temp file was left"
fi

case="a FIFO where the old record was"
mkdir "$work/fifo"
mkfifo "$work/fifo/preferences.txt"
run self "$work/fifo" 1 <<<$'expect flag ClearFirst 0\n'"$new_game"
expect_stderr "$work/fifo/preferences.txt is a FIFO, not a regular file"
[ -p "$work/fifo/preferences.txt" ] || fail "the FIFO was replaced"

case="a second copy of the game on the store"
mkdir "$work/second"
record "P_ClearFirst 1" "P_Sun 1" >"$work/second/preferences.txt"
run self "$work/second" <<<$'expect flag ClearFirst 1\n'
cp -r "$work/second" "$work/second.orig"
# The first copy holds the store's lock while the second plays.
flock "$work/second/preferences.lock" sleep 30 &
holder=$!
sleep 0.2
run self "$work/second" 1 <<<$'expect flag ClearFirst 1\n'"$new_game"
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
expect_stderr "another copy of the game is using the store in $work/second; this one plays on without saving"
diff -r "$work/second.orig" "$work/second" >/dev/null || fail "the second copy wrote to the store"

exit $failed
