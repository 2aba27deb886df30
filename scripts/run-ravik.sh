#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
# Until the main window exists this builds everything and runs the test programs.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/run-tests.sh "$@"
