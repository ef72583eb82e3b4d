#!/usr/bin/env bash
# Builds the browser version and runs its test in Debian's chromium, on a
# phone with touch. The screenshots of each step land in build/web/screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "web-test: the browser test needs Node.js and npm" >&2
  exit 1
fi
bash scripts/web.sh --build-only
# The same page with the house banner chosen, built beside it: the shipped
# choice with only its provider changed, rewritten only when it differs so
# that an unchanged build is not linked again.
mkdir -p build/web-house
node -e 'const fs = require("fs"); const ads = JSON.parse(fs.readFileSync("content/ads.json", "utf8"));
         ads.provider = "house"; process.stdout.write(JSON.stringify(ads, null, 2) + "\n");' >build/web-house/ads.json.new
cmp -s build/web-house/ads.json.new build/web-house/ads.json || mv build/web-house/ads.json.new build/web-house/ads.json
rm -f build/web-house/ads.json.new
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build/web-house -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_WEB_ADS="$PWD/build/web-house/ads.json" >/dev/null
cmake --build build/web-house
# playwright-core only; the browser is Debian's chromium, never a download.
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node --test tests/web/browser.test.mjs
