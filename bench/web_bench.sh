#!/usr/bin/env bash
# Builds the browser version and measures what a player's phone loads and how
# soon the first frame is drawn (bench/web_bench.mjs). RUNS=N for more loads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/web.sh --build-only
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node bench/web_bench.mjs "${RUNS:-7}"
