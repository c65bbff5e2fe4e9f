#!/usr/bin/env bash
# The interface's benchmarks (bench/ui/*.bench.ts) through Vitest, from ui/. Each prints its own
# figures. --expose-gc lets the memory figures be taken after a collection.
#   bench/ui/run.sh [BUILD_DIR] [NAME FILTER]
set -euo pipefail
cd "$(dirname "$0")/../../ui"
NODE_OPTIONS="${NODE_OPTIONS:+$NODE_OPTIONS }--expose-gc" npx vitest bench --run --dir ../bench/ui ${2:+"$2"}
