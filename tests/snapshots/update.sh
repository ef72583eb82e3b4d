#!/usr/bin/env bash
# Redraws every reference picture of screens.txt with the current build.
# Usage: tests/snapshots/update.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/dev}" && pwd)
cmake --build "$build" --target quorvane-headless quorvane_image_diff
for name in $(grep -vE '^(#|[[:space:]]*$)' "$here/screens.txt" | awk '{print $1}'); do
  bash "$here/snapshot_test.sh" "$build/backends/headless/quorvane-headless" \
    "$build/tests/snapshots/quorvane_image_diff" "$name" --update
done
