#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
# The sanitizer build (ASan + UBSan) runs too unless ZQ_SKIP_SANITIZER=1.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

jobs=$(nproc)
presets=(debug)
[[ "${ZQ_SKIP_SANITIZER:-0}" == "1" ]] || presets+=(asan)

for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done
