#!/usr/bin/env bash
# The import benchmarks: through the sync engine in Node, the page's own steps in the web view,
# then through the real program's dialog (a large collection imported; OpenAPI files, JSON against
# YAML, read into its preview).
#   bench/transfer/run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
(cd ui && npx vitest bench --run --dir ../bench/transfer)
VELLORAN_BUILD_DIR="$BUILD_DIR" node bench/transfer/seal-webview.mjs
VELLORAN_BUILD_DIR="$BUILD_DIR" node bench/transfer/import.mjs
VELLORAN_BUILD_DIR="$BUILD_DIR" node bench/transfer/openapi-webview.mjs
