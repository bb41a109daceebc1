#!/usr/bin/env bash
# Builds everything and runs every test, the graphical front end's browser test last. Installs
# GoogleTest and Boost from Debian's packages when missing; under CI (CI set) also chromium and
# Node.js for the browser test, which is otherwise skipped, with a message, where they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
ls /usr/lib/*/libgtest.a /usr/lib/libgtest.a >/dev/null 2>&1 || need+=(libgtest-dev cmake g++)
[ -f /usr/include/boost/beast/http.hpp ] || need+=(libboost-dev)
if [ -n "${CI:-}" ]; then
  command -v chromium >/dev/null || need+=(chromium)
  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
fi
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-}

# The browser test: the page in Debian's chromium, driven by playwright-core (tests/gui-browser).
if [ -n "${SKIP_BROWSER_TEST:-}" ] && [ -z "${CI:-}" ]; then
  echo "browser test: skipped (SKIP_BROWSER_TEST)"
elif ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  [ -n "${CI:-}" ] && { echo "browser test: node or npm missing under CI" >&2; exit 1; }
  echo "browser test: skipped, Node.js is missing (apt-get install nodejs npm chromium)"
else
  (cd tests/gui-browser && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --silent; } &&
    ZELPHYR_BINARY="$PWD/../../$BUILD_DIR/zelphyr" ZELPHYR_ARTIFACTS="$PWD/../../$BUILD_DIR/gui-browser" \
      node --test)
fi
