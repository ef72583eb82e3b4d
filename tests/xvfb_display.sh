# Sourced by the tests that open a real window: starts Xvfb on a display it
# picks itself and exports DISPLAY. Needs $work (a scratch folder the caller
# removes); sets $xvfb_pid for the caller's cleanup.
# Usage: start_xvfb WxHxDEPTH || fail "$xvfb_error"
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
