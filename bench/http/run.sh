#!/usr/bin/env bash
# velloran-http against the curl command on the same loopback server: time per request for a
# small GET and for a 50 MB download, and peak memory of the download. Prints the ratios.
#   bench/http/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-50}
HARNESS="$BUILD_DIR/src/http/velloran-http"
WORK=$(mktemp -d)
node tests/http/server.js > "$WORK/ports" 2>/dev/null &
SERVER=$!
trap 'kill $SERVER; rm -rf "$WORK"' EXIT
while [ ! -s "$WORK/ports" ]; do sleep 0.1; done
PORT=$(node -e "console.log(JSON.parse(require('fs').readFileSync('$WORK/ports','utf8')).http)")
BASE="http://127.0.0.1:$PORT"

spec() { printf '{"requestId":"b","method":"GET","url":"%s","headers":[],"body":{"kind":"none"},"timeoutMs":60000,"followRedirects":true,"maxRedirects":10,"verifySsl":true}' "$1"; }
spec "$BASE/status/200" > "$WORK/small.json"
spec "$BASE/bytes?n=52428800" > "$WORK/large.json"

seconds() { # command... ; prints elapsed seconds for ROUNDS runs
  local start end
  start=$(date +%s.%N)
  for _ in $(seq "$ROUNDS"); do "$@" > /dev/null; done
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

small_v=$(seconds sh -c "'$HARNESS' < '$WORK/small.json'")
small_c=$(seconds curl -s -o /dev/null "$BASE/status/200")
ROUNDS=5
large_v=$(seconds sh -c "'$HARNESS' < '$WORK/large.json'")
large_c=$(seconds curl -s -o /dev/null "$BASE/bytes?n=52428800")
mem_v=$(peak_kb sh -c "'$HARNESS' < '$WORK/large.json'")
mem_c=$(peak_kb curl -s -o /dev/null "$BASE/bytes?n=52428800")

printf 'small GET: velloran-http %.2f ms, curl %.2f ms per request, ratio %.2f\n' \
  "$(echo "$small_v * 1000 / ${2:-50}" | bc -l)" "$(echo "$small_c * 1000 / ${2:-50}" | bc -l)" "$(echo "$small_v / $small_c" | bc -l)"
printf '50 MB download: velloran-http %.0f ms, curl %.0f ms per request, ratio %.2f\n' \
  "$(echo "$large_v * 1000 / 5" | bc -l)" "$(echo "$large_c * 1000 / 5" | bc -l)" "$(echo "$large_v / $large_c" | bc -l)"
printf '50 MB download peak memory: velloran-http %d MiB (%.2fx the body), curl %d MiB\n' \
  "$((mem_v / 1024))" "$(echo "$mem_v * 1024 / 52428800" | bc -l)" "$((mem_c / 1024))"
