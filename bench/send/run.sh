#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/send/run.mjs "${1:-build}"
