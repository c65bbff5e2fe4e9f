#!/usr/bin/env bash
# Runs the libsecret tests against real throwaway keyrings: each state in a session bus of its
# own and a temporary HOME, so the user's own keyring is never touched.
set -euo pipefail
TESTS=$(realpath "$1")

run_state() {
    local state=$1
    local home
    home=$(mktemp -d)
    trap 'rm -rf "$home"' RETURN
    mkdir -p -m 700 "$home/run"
    HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    XDG_RUNTIME_DIR=$home/run VL_KEYRING_STATE=$state TESTS=$TESTS \
        dbus-run-session -- bash -c '
            set -euo pipefail
            unset DISPLAY WAYLAND_DISPLAY
            case "$VL_KEYRING_STATE" in
            unlocked|locked)
                # A new login keyring, unlocked with a throwaway password.
                printf "throwaway" | gnome-keyring-daemon --unlock --components=secrets >/dev/null ;;
            missing)
                gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 ;;
            esac
            if [ "$VL_KEYRING_STATE" = locked ]; then
                gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
                    --method org.freedesktop.Secret.Service.Lock "[objectpath \"/org/freedesktop/secrets/collection/login\"]" >/dev/null
            fi
            if [ "$VL_KEYRING_STATE" = nobus ]; then
                export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-such-bus"
            fi
            "$TESTS" --gtest_brief=1
        ' 2> >(grep -v "Failed to set fd limit" >&2)
}

for state in unlocked locked missing nobus; do
    echo "== keyring: $state"
    run_state "$state"
done
