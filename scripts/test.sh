#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Every test, and every scenario again under valgrind's memcheck.
cmake --preset ci
cmake --build --preset ci
ctest --preset ci -j "$(nproc)"

# The browser version in Debian's chromium, on a phone with touch.
bash scripts/web-test.sh

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j "$(nproc)"

# A short run of each parser's fuzz target, in a clang build of its own.
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz -j "$(nproc)"
