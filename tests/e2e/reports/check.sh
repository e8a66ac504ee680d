#!/usr/bin/env bash
# Runs the program on each scenario of this folder and compares its report,
# its standard output and its exit status with the expected ones.
# Usage: check.sh PROGRAM PAYLOAD_TOOL [--update]   (--update rewrites expected/)
set -uo pipefail
program=$(realpath "$1")
tool=$(realpath "$2")
update=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM ZQ_STATE_DIR ZQ_SIM_STATE
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_payload() {  # name, product, page size, pages
  "$tool" image --pages "$4" --page-size "$3" --seed 7 --out "$work/$1.image" >/dev/null &&
    "$tool" write --image "$work/$1.image" --source "$2" --target "$2" --version 0x0106 --out "$work/$1" >/dev/null
}
make_payload payload-053F.bin 0x053F 1024 6 || exit 1
make_payload payload-052F.bin 0x052F 1024 6 || exit 1
make_payload payload-vendor.bin 0x053F 64 24 || exit 1

# Scenario name and the switches it runs with.
runs=(
  "typical|"
  "in-place|/s"
  "vendor|/s"
  "three-controllers|/s"
  "faults|/s"
  "fault-stops|/s"
)
failures=0
mkdir -p "$here/expected"
for run in "${runs[@]}"; do
  name=${run%%|*}
  args=${run#*|}
  cp "$here/$name.json" "$work/$name.json"
  # shellcheck disable=SC2086 # the switches are words
  (cd "$work" && ZQ_SIMULATE="$name.json" ZQ_SIM_REPORT="$name.report.json" "$program" $args </dev/null >"$name.out" 2>&1)
  echo "exit status $?" >>"$work/$name.out"
  for kind in report.json out; do
    if [[ $update == --update ]]; then
      cp "$work/$name.$kind" "$here/expected/$name.$kind"
    elif ! diff -u "$here/expected/$name.$kind" "$work/$name.$kind" >"$work/diff"; then
      echo "FAIL: $name: $kind differs"; head -40 "$work/diff"; failures=$((failures + 1))
    fi
  done
done
[[ $update == --update ]] && echo "expected reports written" && exit 0
echo "$(( ${#runs[@]} * 2 - failures )) of $(( ${#runs[@]} * 2 )) report checks passed"
[[ $failures -eq 0 ]]
