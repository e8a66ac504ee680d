#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
# The sanitizer build (ASan + UBSan) runs too unless ZQ_SKIP_SANITIZER=1, and
# the fuzz targets for a short while unless ZQ_SKIP_FUZZ=1.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

jobs=$(nproc)
presets=(debug)
[[ "${ZQ_SKIP_SANITIZER:-0}" == "1" ]] || presets+=(asan)

# The Debian package, installed on a clean system.
echo "=== package"
scripts/test-package.sh

# The unit and end-to-end tests.
for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done

# The fault sweep's sample over every route and path, in an optimised build
# (the unit-test builds above run its quick pass).
echo "=== fault sweep"
cmake --preset release >/dev/null
# GCC 12 warns falsely inside the standard library at -O2 (see the release
# preset): the build's log is shown only when it fails.
if ! cmake --build --preset release -j "$jobs" --target zq_fault_sweep >build/release-sweep.log 2>&1; then
  cat build/release-sweep.log
  exit 1
fi
build/release/tests/sweep/zq_fault_sweep

# The fuzz targets, 15 seconds each (about 2½ minutes with their build);
# ZQ_FUZZ_SECONDS changes the time, ZQ_SKIP_FUZZ=1 leaves them out.
if [[ "${ZQ_SKIP_FUZZ:-0}" != "1" ]]; then
  echo "=== fuzz"
  ZQ_FUZZ_JOBS="$jobs" scripts/fuzz.sh "${ZQ_FUZZ_SECONDS:-15}"
fi

# Checks of the programs on the desktop and on the other platforms, each in
# its own script (they use the debug build above where they need one).
for extra in scripts/test-qt-xvfb.sh scripts/test-windows.sh scripts/test-vm.sh; do
  [[ -x "$extra" ]] || continue
  echo "=== $(basename "$extra" .sh)"
  "$extra"
done
