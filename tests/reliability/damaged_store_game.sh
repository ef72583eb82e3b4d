#!/usr/bin/env bash
# The whole game against stores that cannot be read or written as they should:
# a very large file, a store folder that is a file, a read-only folder. Each
# is reported on standard error, the game starts and goes on into the room,
# and a good record that was there stays byte for byte.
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

# run AS STORE SCRIPT: the game on STORE, its script on standard input; AS is
# "self" or "nobody" (root does not feel a read-only folder).
run() {
  local as=$1 store=$2
  local runner=()
  if [ "$as" = nobody ] && [ "$(id -u)" -eq 0 ]; then
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  fi
  "${runner[@]}" "$program" --content "$work/content" --store "$store" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" != 0 ]; then
    fail "the game ended with status $status"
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
run self "$work/file" <<<$'expect flag ClearFirst 0\n'"$new_game"
expect_stderr "$work/file/preferences.txt: Not a directory"
expect_stderr "cannot create the folder $work/file"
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
  run nobody "$work/readonly" <<<$'expect flag ClearFirst 1\n'"$new_game"
  expect_stderr "cannot create $work/readonly/preferences.txt.tmp: Permission denied"
  cmp -s "$work/readonly.orig" "$work/readonly/preferences.txt" || fail "the old record was changed"
  [ -e "$work/readonly/preferences.txt.tmp" ] && fail "a temp file was left"
fi

exit $failed
