#!/usr/bin/env bash
# Runs one scenario script through the headless program.
# Directives in the script's comments:
#   #! args: OPTIONS         extra options for quorvane-headless
#   #! exit: N               the exit status the run must end with (default 0)
#   #! store: FILE           a stored record (relative to the script) to start from
#   #! stderr: TEXT          text that standard error must contain (may repeat)
#   #! trace: TEXT           text that the run's trace must contain (may repeat)
#   #! notrace: TEXT         text that the run's trace must not contain (may repeat)
set -u
program=$1
script=$2
dir=$(dirname "$script")

directive() { sed -n "s/^#! $1: //p" "$script"; }

args=$(directive args)
want_exit=$(directive exit); want_exit=${want_exit:-0}
store_file=$(directive store)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
store_args=()
if [ -n "$store_file" ]; then
  mkdir -p "$work/store"
  cp "$dir/$store_file" "$work/store/preferences.txt"
  store_args=(--store "$work/store")
fi

# shellcheck disable=SC2086
"$program" "${store_args[@]}" --trace "$work/trace" $args "$script" >"$work/out" 2>"$work/err"
status=$?
cat "$work/out"
cat "$work/err" >&2

failed=0
if [ "$status" != "$want_exit" ]; then
  echo "scenario $(basename "$script"): exit status $status, expected $want_exit" >&2
  failed=1
fi
while IFS= read -r text; do
  [ -z "$text" ] && continue
  if ! grep -qF -- "$text" "$work/err"; then
    echo "scenario $(basename "$script"): standard error lacks: $text" >&2
    failed=1
  fi
done < <(directive stderr)
while IFS= read -r text; do
  [ -z "$text" ] && continue
  if ! grep -qF -- "$text" "$work/trace"; then
    echo "scenario $(basename "$script"): the trace lacks: $text" >&2
    failed=1
  fi
done < <(directive trace)
while IFS= read -r text; do
  [ -z "$text" ] && continue
  if grep -qF -- "$text" "$work/trace"; then
    echo "scenario $(basename "$script"): the trace holds what it must not: $text" >&2
    failed=1
  fi
done < <(directive notrace)
exit $failed
