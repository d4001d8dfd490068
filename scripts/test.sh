#!/usr/bin/env bash
# Builds pakro and runs every test. Database tests run on SQLite, and on
# PostgreSQL too when PAKRO_TEST_PG holds a connection string.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PAKRO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
