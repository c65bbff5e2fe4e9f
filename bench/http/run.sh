#!/usr/bin/env bash
# velloran-http against the curl command on the same loopback server, in one run: time per
# request and requests per second for a small GET, time per request for a 50 MB download, and
# peak memory of the download; ratios to curl.
#   bench/http/run.sh [BUILD_DIR] [SMALL_REQUESTS] [LARGE_REQUESTS]
#
# Both programs are started the same way (one process per request from the same shell loop,
# standard input redirected), in alternating batches so that a change of load on the machine
# hits both alike. "Overhead" is the time per request above starting /bin/true the same way.
# The 50 MB figures are medians. "as command answer" is the harness writing the answer the
# way `http_send` hands it to the interface (the JSON text inside a JSON string).
# "One send inside a process" leaves the start of both programs out: the harness's own time for
# each of a run of sends (`--repeat`, the way the program sends, one client per send), against the
# time curl reports for its transfer (`-w %{time_total}`); medians, in alternating batches. A
# process's first send is given apart: curl's figure is always one.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
SMALL=${2:-200}
LARGE=${3:-31}
HARNESS=${HARNESS:-"$BUILD_DIR/src/http/velloran-http"}
WORK=$(mktemp -d)
node tests/http/server.js > "$WORK/ports" 2>/dev/null &
SERVER=$!
trap 'kill $SERVER; rm -rf "$WORK"' EXIT
while [ ! -s "$WORK/ports" ]; do sleep 0.1; done
PORT=$(node -e "console.log(JSON.parse(require('fs').readFileSync('$WORK/ports','utf8')).http)")
BASE="http://127.0.0.1:$PORT"
SMALL_URL="$BASE/status/200"
LARGE_URL="$BASE/bytes?n=52428800"

spec() { printf '{"requestId":"b","method":"GET","url":"%s","headers":[],"body":{"kind":"none"},"timeoutMs":60000,"followRedirects":true,"maxRedirects":10,"verifySsl":true}' "$1"; }
spec "$SMALL_URL" > "$WORK/small.json"
spec "$LARGE_URL" > "$WORK/large.json"

now_us() { local t=${EPOCHREALTIME/./}; echo "$t"; }

# batch INPUT COUNT COMMAND...: microseconds for COUNT runs.
batch() {
  local input=$1 count=$2 start end i
  shift 2
  start=$(now_us)
  for ((i = 0; i < count; i++)); do "$@" < "$input" > /dev/null; done
  end=$(now_us)
  echo $((end - start))
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# The small GET: alternating batches of 10.
true_us=0 small_v=0 small_c=0
for ((round = 0; round < SMALL / 10; round++)); do
  true_us=$((true_us + $(batch /dev/null 10 /bin/true)))
  small_v=$((small_v + $(batch "$WORK/small.json" 10 "$HARNESS")))
  small_c=$((small_c + $(batch /dev/null 10 curl -s -o /dev/null "$SMALL_URL")))
done
runs=$((SMALL / 10 * 10))

# The small GET, one send inside a process: alternating batches of 10.
: > "$WORK/iv"; : > "$WORK/if"; : > "$WORK/ic"
for ((round = 0; round < SMALL / 10; round++)); do
  "$HARNESS" --repeat 10 < "$WORK/small.json" 2> "$WORK/times" > /dev/null
  head -1 "$WORK/times" >> "$WORK/if"
  tail -n +2 "$WORK/times" >> "$WORK/iv"
  for ((i = 0; i < 10; i++)); do
    curl -s -o /dev/null -w '%{time_total}\n' "$SMALL_URL" | awk '{printf "%.3f\n", $1 * 1000}' >> "$WORK/ic"
  done
done

# The 50 MB download: one run of each per round; times and peak memory of every run.
: > "$WORK/lv"; : > "$WORK/ls"; : > "$WORK/lc"; : > "$WORK/mv"; : > "$WORK/ms"; : > "$WORK/mc"
timed() { # OUT_TIME OUT_MEM INPUT COMMAND...
  local out_time=$1 out_mem=$2 input=$3 start end
  shift 3
  start=$(now_us)
  /usr/bin/time -f %M -o "$WORK/mem" "$@" < "$input" > /dev/null
  end=$(now_us)
  echo $((end - start)) >> "$out_time"
  cat "$WORK/mem" >> "$out_mem"
}
# The order changes every round, so that none of the three always follows the same one.
for ((round = 0; round < LARGE; round++)); do
  runs_in_order=(harness answer curl)
  ((round % 2)) && runs_in_order=(curl answer harness)
  for run in "${runs_in_order[@]}"; do
    case $run in
      harness) timed "$WORK/lv" "$WORK/mv" "$WORK/large.json" "$HARNESS" ;;
      answer) timed "$WORK/ls" "$WORK/ms" "$WORK/large.json" "$HARNESS" --as-command-answer ;;
      curl) timed "$WORK/lc" "$WORK/mc" /dev/null curl -s -o /dev/null "$LARGE_URL" ;;
    esac
  done
done
large_v=$(median < "$WORK/lv"); large_s=$(median < "$WORK/ls"); large_c=$(median < "$WORK/lc")
mem_v=$(sort -n "$WORK/mv" | tail -1); mem_s=$(sort -n "$WORK/ms" | tail -1); mem_c=$(sort -n "$WORK/mc" | tail -1)

awk -v t="$true_us" -v v="$small_v" -v c="$small_c" -v n="$runs" 'BEGIN {
  tv = v / n / 1000; tc = c / n / 1000; tt = t / n / 1000
  printf "small GET (%d requests each): velloran-http %.2f ms (%.1f requests/s), curl %.2f ms (%.1f requests/s), ratio %.2f\n", n, tv, 1000 / tv, tc, 1000 / tc, tv / tc
  printf "small GET overhead above starting /bin/true (%.2f ms): velloran-http %.2f ms, curl %.2f ms, ratio %.2f\n", tt, tv - tt, tc - tt, (tv - tt) / (tc - tt)
}'
awk -v f="$(median < "$WORK/if")" -v v="$(median < "$WORK/iv")" -v c="$(median < "$WORK/ic")" 'BEGIN {
  printf "small GET, one send inside a process (median): velloran-http %.2f ms the first, %.2f ms the later ones; curl %.2f ms; ratios %.2f and %.2f\n", f, v, c, f / c, v / c
}'
awk -v v="$large_v" -v s="$large_s" -v c="$large_c" -v n="$LARGE" 'BEGIN {
  printf "50 MB download (median of %d): velloran-http %.0f ms, as command answer %.0f ms, curl %.0f ms, ratios %.2f and %.2f\n", n, v / 1000, s / 1000, c / 1000, v / c, s / c
}'
awk -v v="$mem_v" -v s="$mem_s" -v c="$mem_c" 'BEGIN {
  printf "50 MB download peak memory: velloran-http %.0f MiB (%.2fx the body), as command answer %.0f MiB (%.2fx), curl %.0f MiB\n", v / 1024, v * 1024 / 52428800, s / 1024, s * 1024 / 52428800, c / 1024
}'
