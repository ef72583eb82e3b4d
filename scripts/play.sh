#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it at the title: in a
# window when there is a display, else in the terminal.
# Progress is kept in the player's data folder between runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

data="${XDG_DATA_HOME:-$HOME/.local/share}/quorvane"
mkdir -p "$data"
desktop=build/release/backends/desktop/quorvane-desktop
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$desktop" ]; then
  status=0
  "$desktop" --store "$data" "$@" || status=$?
  # 3: the window could not be opened after all; play in the terminal instead.
  [ "$status" -ne 3 ] && exit "$status"
fi
echo "No display to open a window on: the game starts in the terminal instead (type help)." >&2
exec build/release/backends/headless/quorvane-headless --store "$data" "$@"
