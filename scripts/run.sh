#!/usr/bin/env bash
# Builds pakro and starts it on the embedded SQLite database in the working folder
# (PAKRO_HOME, else the user's data folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PAKRO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAKRO_BUILD_TESTS=OFF -DPAKRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target pakro
exec "$build/src/pakro" "$@"
