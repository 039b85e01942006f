#!/usr/bin/env bash
# Installs what the build needs (on Debian 12, when run as root), then configures an optimised
# build that stops on any compiler warning, and builds it: everything, or only the targets
# named in VORTAN_TARGETS (for example "VortanDaemon").
# Usage: scripts/setup.sh [build folder [CMake options]]   (default: build; later options win)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift $(($# > 0 ? 1 : 0))

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libsqlite3-dev sqlite3 libcrypt-dev python3 curl lftp python3-ftputil qt6-base-dev qt6-translations-l10n wget dpkg-dev systemd desktop-file-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

# Release (-O3) because GCC's flow-based warnings (-Wrestrict, -Warray-bounds and the like) come
# with the inlining of the highest level; -Werror makes any of them stop the build here.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORTAN_WERROR=ON "$@" >/dev/null
# Node's FTP clients basic-ftp and jsftp, for the end-to-end tests of those clients (skipped
# without them); only for the whole build that the tests use.
if [ -z "${VORTAN_TARGETS:-}" ] && command -v npm >/dev/null &&
   { [ ! -d "$build/node_clients/node_modules/basic-ftp" ] ||
     [ ! -d "$build/node_clients/node_modules/jsftp" ]; }; then
  mkdir -p "$build/node_clients"
  # Bounded: without a reachable registry npm retries for many minutes.
  timeout 300 npm install --prefix "$build/node_clients" --no-audit --no-fund --no-save \
    basic-ftp@6.2.8 jsftp@2.1.3 >/dev/null ||
    echo "Node's FTP clients could not be installed: their tests will be skipped" >&2
fi
# shellcheck disable=SC2086  # the target list is split into its names
ninja -C "$build" ${VORTAN_TARGETS:-}
