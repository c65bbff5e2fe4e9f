#!/usr/bin/env bash
# Starts the development service (when it is built) and the program; stops the service when the
# program's window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${1:-build}")

service_pid=""
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -f service/package.json ]; then
  data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/com.kestrune.velloran"
  mkdir -p "$data_dir" && chmod 700 "$data_dir"
  echo "run: development service on http://localhost:4000 (codes it would e-mail are printed here)"
  (cd service && npm start --silent -- --port 4000 --dev --data "$data_dir/dev-service.db") &
  service_pid=$!
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no desktop session; starting the program under Xvfb"
  xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/src/velloran"
else
  "$BUILD_DIR/src/velloran"
fi
