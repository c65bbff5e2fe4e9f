#!/usr/bin/env bash
# Every test suite, one after another; the first failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${1:-build}")

echo "== host unit tests"
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)")

echo "== host: clang-tidy's bug-prone checks"
bash scripts/tidy.sh "$BUILD_DIR"

echo "== host: fuzz targets, a short run of each"
bash scripts/fuzz.sh 30

echo "== interface: types, lint, tests"
(cd ui && npx tsc -p tsconfig.json --noEmit && npx eslint src && VELLORAN_HTTP_HARNESS="$BUILD_DIR/src/http/velloran-http" npx vitest run)

if [ -f service/package.json ]; then
  echo "== development service: types, tests"
  (cd service && npm run --silent typecheck && npm test)
fi

echo "== end-to-end tests in the real program"
(cd tests/e2e && VELLORAN_BUILD_DIR="$BUILD_DIR" npm test)
