#!/usr/bin/env bash
# Builds the browser version and measures what a player's phone loads and how
# soon the first frame is drawn (bench/web_bench.mjs). RUNS=N for more loads.
# The build goes to build/bench/web, beside the other benchmarks, with the same
# settings as scripts/web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
out=build/bench/web
# Debian's emscripten runs its JavaScript optimiser with Debian's node modules.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$out"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
QUORVANE_SITE="$out/site" node bench/web_bench.mjs "${RUNS:-7}"
# What a drawn frame, a touch and a share cost on a slowed CPU, GPU beside software.
QUORVANE_SITE="$out/site" node bench/web_frames.mjs
