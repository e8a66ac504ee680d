#!/usr/bin/env bash
# Builds the program (with its window program, where Qt is there) and runs
# it. With no touch controller of ours attached (and no scenario of your own
# in ZQ_SIMULATE), it runs a simulated update of a demo controller.
# Arguments are passed to the program (e.g. /s, /?).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

cmake --preset release -DZQ_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target zq_linux_programs zq_payload >/dev/null
bin=build/release/src/platform/linux/zq_uefi_capsule
tool=build/release/tools/payload/zq_payload

vendor=$(grep -E '^ZQ_CONTROLLER_VENDOR_ID:' build/release/CMakeCache.txt | cut -d= -f2 | tr 'A-F' 'a-f')
vendor=${vendor#0x}
attached=0
for f in /sys/bus/usb/devices/*/idVendor; do
  [[ -r "$f" ]] && [[ "$(cat "$f")" == "$vendor" ]] && attached=1
done

if [[ -z "${ZQ_SIMULATE:-}" && $attached -eq 0 ]]; then
  demo=build/demo
  mkdir -p "$demo"
  cp examples/demo.json "$demo/demo.json"
  "$tool" image --pages 232 --page-size 1024 --seed 7 --out "$demo/image.bin"
  "$tool" write --image "$demo/image.bin" --source 0x053F --target 0x053F --version 0x0106 --out "$demo/demo-payload.bin"
  echo "No touch controller attached: simulating one (scenario $demo/demo.json)."
  export ZQ_SIMULATE="$demo/demo.json"
  export ZQ_SIM_REPORT="${ZQ_SIM_REPORT:-$demo/report.json}"
fi

set +e
"$bin" "$@"
status=$?
set -e
echo "Exit status: $status"
[[ -n "${ZQ_SIM_REPORT:-}" && -f "${ZQ_SIM_REPORT}" ]] && echo "Simulation report: ${ZQ_SIM_REPORT}"
exit $status
