#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it at the title.
# Progress is kept in the player's data folder between runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

data="${XDG_DATA_HOME:-$HOME/.local/share}/QuorvaneRoom"
mkdir -p "$data"
exec build/release/backends/headless/quorvane-headless --store "$data" "$@"
