#!/usr/bin/env bash
# Sets everything up, builds, and starts the daemon in console mode.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
if [ ! -x build/daemon/VortanDaemon ]; then
  echo "VortanDaemon is not built yet: this stage of the project has its libraries and tests only."
  exit 0
fi
exec build/daemon/VortanDaemon
