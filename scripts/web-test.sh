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
# playwright-core only; the browser is Debian's chromium, never a download.
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node --test tests/web/browser.test.mjs tests/web/gpu_screens.test.mjs
