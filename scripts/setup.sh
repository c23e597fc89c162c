#!/usr/bin/env bash
# Installs what building, running and testing need on a fresh Debian machine
# (as root), and the front end's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format clang-tidy
  libwebkit2gtk-4.1-dev libgtk-3-dev nlohmann-json3-dev libsodium-dev libbrotli-dev libcurl4-openssl-dev
  libicu-dev libzip-dev
  libgtest-dev libgmock-dev
  nodejs npm
  xvfb xauth xdotool imagemagick webkit2gtk-driver minisign iproute2
  dbus-x11 at-spi2-core
  libglib2.0-bin
  fonts-nanum
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node may come from elsewhere than Debian's package; keep it when it is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs/}"); missing=("${missing[@]/npm/}")
fi
missing=($(printf '%s\n' "${missing[@]}" | sed '/^$/d'))
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
