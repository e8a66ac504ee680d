#!/usr/bin/env bash
# The one test command (CI's .ci/run calls it). Installs what the tests need,
# then runs these stages in this order, each timed:
#   format   the C++ sources' layout matches .clang-format (scripts/format.sh
#            --check); ZQ_FORMAT_CHECK=0 skips it
#   debug    debug build, unit and end-to-end tests (ctest)
#   asan     the same with ASan + UBSan; ZQ_SKIP_SANITIZER=1 skips it
#   sweep    the fault sweep's sample over every route and path, in the
#            optimised build (build/release, the tree scripts/run.sh uses)
#   bench    the bench's short pass in the same build: the reference update
#            within 0.5 % of its floor, the loader's CPU near linear in the
#            number of controllers (docs/PERFORMANCE.md)
#   fuzz     every fuzz target for ZQ_FUZZ_SECONDS (default 15) seconds;
#            ZQ_SKIP_FUZZ=1 skips it
#   package  the Debian package: its contents, lintian (no errors), the
#            packaged bash completion, and the package installed on a clean
#            system (scripts/test-package.sh; skips itself without root)
#   qt       the desktop window on a virtual display (scripts/test-qt-xvfb.sh,
#            with the debug build's program)
#   windows  the Windows program and its tests under Wine (scripts/test-windows.sh)
#   vm       the program on a real kernel in a virtual machine (scripts/test-vm.sh)
#
# ZQ_STAGES="debug asan" runs only the stages named (still in the order above).
# The first stage that fails stops the run. Every run ends with a summary, one
# line a stage: passed, failed, skipped or not run, and its seconds; the exit
# status is 1 when a stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

all_stages=(format debug asan sweep bench fuzz package qt windows vm)
jobs=$(nproc)

read -ra wanted <<<"${ZQ_STAGES:-${all_stages[*]}}"
for name in "${wanted[@]}"; do
  [[ " ${all_stages[*]} " == *" $name "* ]] || { echo "ZQ_STAGES: no stage \"$name\" (stages: ${all_stages[*]})" >&2; exit 2; }
done

# A unit-test build and its tests.
build_and_test() {  # preset
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" && ctest --preset "$1" -j "$jobs"
}

stage_format() { scripts/format.sh --check; }
stage_debug() { build_and_test debug; }
stage_asan() { build_and_test asan; }
# The unit-test builds run the sweep's quick pass; here its sample, optimised.
stage_sweep() {
  cmake --preset release >/dev/null &&
    cmake --build --preset release -j "$jobs" --target zq_fault_sweep &&
    build/release/tests/sweep/zq_fault_sweep
}
# The bench's short pass checks ratios only, never absolute times.
stage_bench() {
  cmake --preset release >/dev/null &&
    cmake --build --preset release -j "$jobs" --target zq_bench zq_uefi_capsule &&
    build/release/bench/zq_bench --short
}
stage_fuzz() { ZQ_FUZZ_JOBS="$jobs" scripts/fuzz.sh "${ZQ_FUZZ_SECONDS:-15}"; }
stage_package() { scripts/test-package.sh; }
# The window check runs the debug build's program; building is a no-op when the
# debug stage ran before it.
stage_qt() {
  cmake --preset debug >/dev/null &&
    cmake --build --preset debug -j "$jobs" --target zq_uefi_capsule zq_uefi_capsule-desktop zq_payload &&
    scripts/test-qt-xvfb.sh build/debug
}
stage_windows() { scripts/test-windows.sh; }
stage_vm() { scripts/test-vm.sh; }

# Why a wanted stage is left out, or nothing.
skip_reason() {  # stage
  case "$1" in
    format) [[ "${ZQ_FORMAT_CHECK:-1}" == "0" ]] && echo "ZQ_FORMAT_CHECK=0" ;;
    asan) [[ "${ZQ_SKIP_SANITIZER:-0}" == "1" ]] && echo "ZQ_SKIP_SANITIZER=1" ;;
    fuzz) [[ "${ZQ_SKIP_FUZZ:-0}" == "1" ]] && echo "ZQ_SKIP_FUZZ=1" ;;
  esac
  return 0
}

declare -A status seconds note
failed=0
summary() {
  echo
  echo "=== summary"
  for name in "${all_stages[@]}"; do
    local time=""
    [[ -n "${seconds[$name]:-}" ]] && time="${seconds[$name]} s"
    local line
    line=$(printf 'stage  %-8s %-8s %7s%s' "$name" "${status[$name]:-not run}" "$time" "${note[$name]:+   (${note[$name]})}")
    echo "${line%"${line##*[! ]}"}"
  done
}
trap summary EXIT

if ! scripts/deps.sh test; then
  echo "installing the test packages failed; no stage ran" >&2
  exit 1
fi

for name in "${all_stages[@]}"; do
  if [[ " ${wanted[*]} " != *" $name "* ]]; then
    status[$name]="skipped"; note[$name]="not in ZQ_STAGES"
    continue
  fi
  reason=$(skip_reason "$name")
  if [[ -n "$reason" ]]; then
    status[$name]="skipped"; note[$name]=$reason
    continue
  fi
  if ((failed)); then
    continue  # "not run"
  fi
  echo "=== $name"
  started=$SECONDS
  if "stage_$name"; then
    status[$name]="passed"
  else
    status[$name]="failed"
    failed=1
  fi
  seconds[$name]=$((SECONDS - started))
done

exit "$failed"
