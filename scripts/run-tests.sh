#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# BUILD_DIR and extra CMake arguments (e.g. -DSANITIZE=ON) may be given;
# JOBS limits the parallel compile and test jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
