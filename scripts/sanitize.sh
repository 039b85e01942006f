#!/usr/bin/env bash
# Sets everything up, builds the whole tree under a sanitizer in a folder of its own, and runs
# every test there: "thread" (ThreadSanitizer, build-tsan/) or "address" (AddressSanitizer with
# the undefined-behaviour checks, build-asan/). The test environment comes from CMake.
# Usage: scripts/sanitize.sh thread|address
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  thread) build=build-tsan ;;
  address) build=build-asan ;;
  *) echo "Usage: $0 thread|address" >&2; exit 2 ;;
esac
scripts/setup.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DVORTAN_SANITIZE="$1"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
