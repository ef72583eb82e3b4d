#!/usr/bin/env bash
# Draws one screen of screens.txt in each language through the headless
# program and compares it with its reference picture.
# Usage: snapshot_test.sh HEADLESS IMAGE_DIFF NAME [--update]
set -u
headless=$(readlink -f "$1")
diff_tool=$(readlink -f "$2")
name=$3
update=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
line=$(grep -E "^$name[[:space:]]" "$here/screens.txt" | head -1)
[ -n "$line" ] || { echo "snapshot: no screen $name in screens.txt" >&2; exit 2; }
scene=$(awk '{print $2}' <<<"$line")
commands=$(sed -E 's/^[^[:space:]]+[[:space:]]+[^[:space:]]+[[:space:]]+//' <<<"$line")
store=""
size=360x640  # a 1080 x 1920 phone's shape
# Leading options: store:FILE, a stored record (in stores/) to start from;
# size:WxH, the screen drawn.
while [[ $commands == store:* || $commands == size:* ]]; do
  option=$(awk '{print $1}' <<<"$commands")
  commands=$(sed -E 's/^[^[:space:]]+[[:space:]]+//' <<<"$commands")
  case $option in
    store:*) store=${option#store:}
             [ -f "$here/stores/$store" ] || { echo "snapshot $name: no stored record stores/$store" >&2; exit 2; } ;;
    size:*) size=${option#size:} ;;
  esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for lang in ja ko en; do
  picture="$name.$lang.png"
  tr ';' '\n' <<<"$commands" >"$work/script"
  echo "snapshot $picture" >>"$work/script"
  store_args=()
  if [ -n "$store" ]; then
    rm -rf "$work/store" && mkdir "$work/store"
    cp "$here/stores/$store" "$work/store/preferences.txt"
    store_args=(--store "$work/store")
  fi
  if ! (cd "$work" && "$headless" "${store_args[@]}" --lang "$lang" --scene "$scene" --size "$size" script); then
    echo "snapshot $name ($lang): the headless run failed" >&2
    failed=1
    continue
  fi
  reference="$here/reference/$picture"
  if [ "$update" = "--update" ]; then
    cp "$work/$picture" "$reference"
    echo "updated $reference"
  elif [ ! -f "$reference" ]; then
    echo "snapshot $name ($lang): no reference $reference; run tests/snapshots/update.sh" >&2
    failed=1
  elif ! "$diff_tool" "$reference" "$work/$picture"; then
    mkdir -p failures && cp "$work/$picture" failures/
    echo "snapshot $name ($lang): differs from $reference (the new picture is $PWD/failures/$picture)" >&2
    failed=1
  fi
done
exit $failed
