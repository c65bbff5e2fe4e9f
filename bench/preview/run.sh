#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/preview/run.mjs "${1:-build}"
