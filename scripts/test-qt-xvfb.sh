#!/usr/bin/env bash
# The desktop window as a user meets it: the program runs a simulated update
# of a demo controller on a virtual X display (Xvfb). The program hands the
# run to the desktop program (zq_uefi_capsule-desktop) in the same process.
# The window must appear (a screenshot is kept), the run must end by itself
# with status 0, the controller must be updated, and the report must be the
# one the terminal presentation gives for the same scenario without a display.
# Without the desktop program beside it, the program says so in one line and
# runs on the terminal.
# Usage: scripts/test-qt-xvfb.sh [BUILD_DIR]     (default: build/debug)
# Needs the packages xvfb and imagemagick. Takes some 10 seconds once built.
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/debug}
program=$build/src/platform/linux/zq_uefi_capsule
desktop=$build/src/platform/linux/zq_uefi_capsule-desktop
tool=$build/tools/payload/zq_payload

if [[ "${ZQ_XVFB_INSIDE:-}" != "1" ]]; then
  for needed in xvfb-run import convert; do
    command -v "$needed" >/dev/null || { echo "missing $needed (Debian packages xvfb, imagemagick)"; exit 1; }
  done
  [[ -x "$program" && -x "$desktop" && -x "$tool" ]] ||
    { echo "build $build first (zq_uefi_capsule, zq_uefi_capsule-desktop, zq_payload)"; exit 1; }
  ZQ_XVFB_INSIDE=1 exec xvfb-run -a -s "-screen 0 1024x400x24" "$0" "$build"
fi

work=$build/qt-xvfb
rm -rf "$work" && mkdir -p "$work"
failures=0
passes=0
check() {  # name, condition (0 = pass)
  if [[ $2 -eq 0 ]]; then passes=$((passes + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

# A sanitizer build reports one allocation the session bus library keeps for
# the life of the process; it is not ours.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$(realpath "$work/lsan.supp")${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

"$tool" image --pages 232 --page-size 1024 --seed 7 --out "$work/image.bin" >/dev/null
"$tool" write --image "$work/image.bin" --source 0x053F --target 0x053F --version 0x0106 \
  --out "$work/demo-payload.bin" >/dev/null
# The demo controller at a pace a person can follow (a bit faster than the demo).
sed 's/"timeScale": *[0-9.]*/"timeScale": 0.05/' examples/demo.json >"$work/demo.json"

# With a display: the window. Screenshots until it shows.
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY ZQ_SIMULATE="$work/demo.json" ZQ_SIM_REPORT="$work/report-window.json" \
  "$program" </dev/null >"$work/window-out.txt" 2>&1 &
pid=$!
shown=1
handed=1
for _ in $(seq 1 40); do
  sleep 0.25
  kill -0 "$pid" 2>/dev/null || break
  [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$(realpath "$desktop")" ]] && handed=0
  import -window root "$work/window.png" 2>/dev/null || continue
  # An empty root window is black; the dialog brings its light background.
  brightness=$(convert "$work/window.png" -format '%[fx:int(1000*mean)]' info: 2>/dev/null || echo 0)
  if ((brightness > 20)); then shown=0; break; fi
done
check "the program hands the run to the desktop program, in the same process" $handed
check "the window appears on the display" $shown
if [[ $shown -eq 0 ]]; then
  # The kept screenshot: a second later, the download under way.
  sleep 1
  kill -0 "$pid" 2>/dev/null && import -window root "$work/window.png" 2>/dev/null
  echo "Screenshot: $(realpath "$work/window.png")"
fi

status=124
for _ in $(seq 1 120); do
  if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; break; fi
  sleep 0.25
done
[[ $status -eq 124 ]] && kill "$pid" 2>/dev/null
check "the window's run ends by itself with status 0" $status
! grep -q 'Controller Firmware has been updated.' "$work/window-out.txt"
check "the window's run shows its status lines in the window, not on the terminal" $?
! grep -q 'desktop window is not available' "$work/window-out.txt"
check "the window's run says nothing of a missing window" $?
grep -q '"firmwareVersion": *"0x0106"' "$work/report-window.json" 2>/dev/null
check "the controller is updated" $?

# Without a display: the terminal presentation, with the same outcome.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZQ_SIMULATE="$work/demo.json" \
  ZQ_SIM_REPORT="$work/report-terminal.json" "$program" </dev/null >"$work/terminal-out.txt" 2>&1
check "the terminal run ends with status 0" $?
grep -q 'Controller Firmware has been updated.' "$work/terminal-out.txt"
check "the terminal run prints its status lines" $?
cmp -s "$work/report-window.json" "$work/report-terminal.json"
check "window and terminal runs report the same" $?

# The display, but no desktop program beside the program (nor in its
# ../lib/zq-uefi-capsule): one line on standard error, then the terminal.
mkdir "$work/alone"
cp "$program" "$work/alone/"
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZQ_SIMULATE="$work/demo.json" ZQ_SIM_REPORT="$work/report-alone.json" \
  "$work/alone/zq_uefi_capsule" </dev/null >"$work/alone-out.txt" 2>"$work/alone-err.txt"
check "without the desktop program: the run ends with status 0" $?
alone=$(realpath "$work/alone")
[[ $(cat "$work/alone-err.txt") == "zq_uefi_capsule: the desktop window is not available (there is no $alone/zq_uefi_capsule-desktop nor $(dirname "$alone")/lib/zq-uefi-capsule/zq_uefi_capsule-desktop); the run goes on in the terminal" ]]
check "without the desktop program: one line on standard error says why" $?
grep -q 'Controller Firmware has been updated.' "$work/alone-out.txt"
check "without the desktop program: the terminal presentation" $?
cmp -s "$work/report-alone.json" "$work/report-terminal.json"
check "without the desktop program: the terminal's report" $?

# Hot-plug in the window: an auto-detect run parks after the first controller,
# a second arrives meanwhile and is updated in the same window; the report is
# the terminal's.
cat >"$work/hot-plug.json" <<JSON
{ "resource": "demo-payload.bin", "answers": { "closeWhenParked": true }, "controllers": [
  { "name": "first", "route": "hid", "productId": "0x053F", "firmwareVersion": "0x0105" },
  { "name": "plugged-in", "route": "hid", "productId": "0x053F", "firmwareVersion": "0x0105", "arrivesAtMs": 600000 } ] }
JSON
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY ZQ_SIMULATE="$work/hot-plug.json" \
  ZQ_SIM_REPORT="$work/report-hot-plug-window.json" timeout 60 "$program" /a </dev/null >/dev/null 2>&1
check "hot-plug in the window: the run ends by itself with status 0" $?
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZQ_SIMULATE="$work/hot-plug.json" \
  ZQ_SIM_REPORT="$work/report-hot-plug-terminal.json" "$program" /a </dev/null >/dev/null 2>&1
cmp -s "$work/report-hot-plug-window.json" "$work/report-hot-plug-terminal.json"
check "hot-plug in the window: the terminal's report" $?
[[ $(grep -c '"firmwareVersion": *"0x0106"' "$work/report-hot-plug-window.json" 2>/dev/null) -eq 2 &&
  $(grep -c '"cycle": *[12]' "$work/report-hot-plug-window.json" 2>/dev/null) -eq 2 ]]
check "hot-plug in the window: both controllers updated, one cycle each" $?

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
