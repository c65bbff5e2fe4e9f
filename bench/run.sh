#!/usr/bin/env bash
# Runs every benchmark; each prints its own figures and its ratio to the peer it names.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${1:-build}")
node bench/startup/run.mjs "$BUILD_DIR" 5
node bench/startup/workbench.mjs "$BUILD_DIR" 5
node bench/startup/memory.mjs "$BUILD_DIR" 5
for script in bench/*/run.sh; do
  [ -x "$script" ] && "$script" "$BUILD_DIR"
done
