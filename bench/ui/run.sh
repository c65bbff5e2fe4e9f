#!/usr/bin/env bash
# The interface's benchmarks: bench/ui/*.bench.ts through Vitest (from ui/), then the script pair
# in Node and in the real program's web view, requests with scripts in the web view beside their
# peer, and the hydrate in the web view. Each prints its
# own figures. --expose-gc lets the memory figures be taken after a collection.
#   bench/ui/run.sh [BUILD_DIR] [NAME FILTER]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
(cd ui && NODE_OPTIONS="${NODE_OPTIONS:+$NODE_OPTIONS }--expose-gc" npx vitest bench --run --dir ../bench/ui ${2:+"$2"})
if [ -z "${2:-}" ]; then
  node bench/ui/script-pair.mjs
  VELLORAN_BUILD_DIR="$BUILD_DIR" node bench/ui/script-pair-webview.mjs
  VELLORAN_BUILD_DIR="$BUILD_DIR" node bench/ui/script-requests.mjs
  VELLORAN_BUILD_DIR="$BUILD_DIR" node bench/ui/hydrate-webview.mjs 5
fi
