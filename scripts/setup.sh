#!/usr/bin/env bash
# Installs what building, running and testing need and is not there yet: Debian packages, then
# each Node package folder's locked dependencies. Safe to run again; it skips what is in place.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # Build
  cmake g++ make pkg-config libwebkit2gtk-4.1-dev libcurl4-openssl-dev libnghttp2-dev libsqlite3-dev
  libsodium-dev libsecret-1-dev nlohmann-json3-dev libbrotli-dev zlib1g-dev libidn2-dev libicu-dev libgtest-dev
  ca-certificates
  # Running and testing
  xvfb openbox xdotool x11-utils webkit2gtk-driver dbus dbus-x11 gnome-keyring libsecret-tools
  lighttpd openssl minisign imagemagick bubblewrap xdg-dbus-proxy curl clang-tidy
  # Fuzzing the host's readers
  clang libclang-rt-14-dev
)

missing=()
# Node.js 20 and npm usually come with the machine; install Debian's only where there is none.
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
for pkg in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Native modules (better-sqlite3) build against the running Node's own headers where its package
# installed them, so nothing is downloaded for them and the user's own npm settings don't matter.
node_prefix=$(dirname "$(dirname "$(realpath "$(command -v node)")")")
node_headers="$node_prefix/include/node/node_version.h"
if [ -f "$node_headers" ]; then
  headers_version=$(awk '$1 == "#define" && $2 ~ /^NODE_(MAJOR|MINOR|PATCH)_VERSION$/ { v[$2] = $3 }
    END { print v["NODE_MAJOR_VERSION"] "." v["NODE_MINOR_VERSION"] "." v["NODE_PATCH_VERSION"] }' "$node_headers")
  if [ "$headers_version" = "$(node -p process.versions.node)" ]; then export npm_config_nodedir="$node_prefix"; fi
fi

# `npm ci` only when the lock file changed since the last install of that folder.
for dir in ui service tests/e2e; do
  [ -f "$dir/package-lock.json" ] || continue
  stamp="$dir/node_modules/.velloran-lock"
  want=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
    echo "setup: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$want" > "$stamp"
  fi
done
