#!/usr/bin/env bash
# Starts the development service (when it is built) and the program; stops the service, with every
# process it started, when the program's window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${1:-build}")
# The program is built to reach the service on 4000; another port is for running beside a copy.
PORT=${VELLORAN_SERVICE_PORT:-4000}

service_pid=""
stop_service() {
  [ -n "$service_pid" ] || return 0
  # The service runs in a process group of its own: npm, tsx and node end together.
  kill -TERM -- "-$service_pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 -- "-$service_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "-$service_pid" 2>/dev/null || true
}
trap stop_service EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null || (exec 3<>"/dev/tcp/::1/$PORT") 2>/dev/null; }

if [ -f service/package.json ]; then
  if listening; then
    holder=""
    if command -v ss >/dev/null; then
      pid=$(ss -Hltnp "sport = :$PORT" 2>/dev/null | grep -o 'pid=[0-9]*' | head -n1 | cut -d= -f2)
      [ -z "$pid" ] || holder=" ($(ps -o args= -p "$pid" | cut -c1-100), process $pid)"
    fi
    echo "run: port $PORT is already in use by another program$holder." >&2
    echo "run: the program would talk to that instead of a new development service; stop it and run again." >&2
    exit 1
  fi
  data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/com.kestrune.velloran"
  mkdir -p "$data_dir" && chmod 700 "$data_dir"
  echo "run: development service on http://localhost:$PORT (codes it would e-mail, and the secret of its /dev/ hooks, are printed here)"
  set -m # the service gets a process group of its own
  (cd service && exec npm start --silent -- --port "$PORT" --dev --data "$data_dir/dev-service.db") &
  service_pid=$!
  set +m
  for _ in $(seq 300); do
    listening && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
      echo "run: the development service did not start (its output is above)." >&2
      exit 1
    fi
    sleep 0.2
  done
  listening || { echo "run: the development service did not answer within a minute." >&2; exit 1; }
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no desktop session; starting the program under Xvfb"
  xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/src/velloran"
else
  "$BUILD_DIR/src/velloran"
fi
