#!/usr/bin/env bash
# Builds the browser version (Emscripten) into build/web/site and serves it on
# http://localhost:8080 (another port: PORT=9000). --build-only stops after
# the build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Debian's emscripten runs its JavaScript optimiser with Debian's node modules.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build/web

[ "${1:-}" = "--build-only" ] && exit 0
port="${PORT:-8080}"
echo "QuorvaneRoom on http://localhost:${port}/ (Ctrl-C ends)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
