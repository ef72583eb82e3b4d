# Sourced by the tests that open a real window under Xvfb.
#   require_tools TEST TOOL...  exits 77 (skipped), naming the first missing tool
#   open_session                a scratch folder $work, removed at exit with the
#                               game ($game_pid) and Xvfb ($xvfb_pid) ended
#   start_xvfb WxHxDEPTH        starts Xvfb on a display it picks itself and
#                               exports DISPLAY; on failure says why in $xvfb_error
require_tools() {
  local test=$1 tool
  shift
  for tool; do
    if ! command -v "$tool" >/dev/null; then
      echo "$test: $tool is missing (Debian: xvfb, xdotool, imagemagick); skipped"
      exit 77
    fi
  done
}

open_session() {
  work=$(mktemp -d)
  xvfb_pid=""
  game_pid=""
  trap close_session EXIT
}

close_session() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}

start_xvfb() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ ! -s "$work/display" ]; then
    xvfb_error="Xvfb did not start: $(cat "$work/xvfb.log")"
    return 1
  fi
  export DISPLAY=":$(head -1 "$work/display")"
}
