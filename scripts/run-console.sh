#!/usr/bin/env bash
# Sets everything up, builds, and starts the administration console VortanMon. Run it as the
# daemon's own user or as root: the daemon admits no other local user to its port.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
exec build/console/VortanMon
