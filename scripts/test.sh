#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
# The sanitizer build (ASan + UBSan) runs too unless ZQ_SKIP_SANITIZER=1.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

jobs=$(nproc)
presets=(debug)
[[ "${ZQ_SKIP_SANITIZER:-0}" == "1" ]] || presets+=(asan)

# Checks beyond the unit and end-to-end tests, each in its own script: the Debian package on a clean
# system, and (where present) the other platforms' programs.
for extra in scripts/test-package.sh scripts/test-qt-xvfb.sh scripts/test-windows.sh scripts/test-vm.sh; do
  [[ -x "$extra" ]] || continue
  echo "=== $(basename "$extra" .sh)"
  "$extra"
done

# The unit and end-to-end tests; ctest's summary closes the run.
for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done

