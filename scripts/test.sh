#!/usr/bin/env bash
# Builds pakro with its tests and runs every test. Database tests run on SQLite,
# and on PostgreSQL too when PAKRO_TEST_PG holds a connection string; without it
# the PostgreSQL variants skip themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PAKRO_BUILD_DIR:-build}
# The options are given every time: a build folder that scripts/run.sh
# configured without tests must not make this run test nothing.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAKRO_BUILD_TESTS=ON -DPAKRO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure --no-tests=error -j "$(nproc)"
