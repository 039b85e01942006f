#!/usr/bin/env bash
# Sets everything up, builds everything (the tests too), and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
VORTAN_TARGETS= scripts/setup.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"
