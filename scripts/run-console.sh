#!/usr/bin/env bash
# Sets everything up, builds the console alone (not the tests), and starts the administration
# console VortanMon. Run it as the daemon's own user or as root: the daemon admits no other
# local user to its port.
set -euo pipefail
cd "$(dirname "$0")/.."
VORTAN_TARGETS=VortanMon scripts/setup.sh build
exec build/console/VortanMon
