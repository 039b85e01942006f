#!/usr/bin/env bash
# Sets everything up, builds the daemon alone (not the tests), and starts it in console mode
# (Ctrl+C stops it and saves). Its main folder, with Vortan.ini and logs/, is build/daemon/.
set -euo pipefail
cd "$(dirname "$0")/.."
VORTAN_TARGETS=VortanDaemon scripts/setup.sh build
if [ "$(id -u)" -ne 0 ]; then
  # The default registry store under /var/lib is root's.
  export VORTAN_REGISTRY="${VORTAN_REGISTRY:-$HOME/.local/state/vortan/registry.db}"
  mkdir -p "$(dirname "$VORTAN_REGISTRY")"
fi
unset NOTIFY_SOCKET  # console mode, also when started from a service's shell
exec build/daemon/VortanDaemon
