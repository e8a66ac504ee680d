#!/usr/bin/env bash
# The bench (docs/PERFORMANCE.md): builds the bench and the program in the
# optimised tree (build/release, as the sweep does) and runs it.
# Usage: scripts/bench.sh            every row, and the whole processes
#        scripts/bench.sh --short    the reference update and 36 controllers
#                                    only (the bench stage of scripts/test.sh)
# Further arguments go to the bench (--reps N, --process-runs N). It prints
# the table and exits 1 when a run was not faultless or a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."

# The release tree configures the tests too, so it needs GoogleTest.
scripts/deps.sh libgtest-dev libgmock-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target zq_bench zq_uefi_capsule >/dev/null
exec build/release/bench/zq_bench "$@"
