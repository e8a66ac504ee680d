#!/usr/bin/env bash
# Builds the Windows program with MinGW-w64 and tests it under Wine: the unit
# and end-to-end tests built as .exe files, then black-box checks of the
# program itself (tests/platform/win32/program_test.sh), whose screenshots of
# the dialog under Xvfb are kept in build/mingw/artefacts/.
# Installs what it needs with apt-get when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS

# The Linux build's own packages (the Linux program is the reference the
# Windows program's simulated runs are compared with), then the cross
# toolchain, Wine and what the black-box checks drive it with.
scripts/deps.sh test g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 python3 \
  xdotool tmux

jobs=2
build=build/mingw
host=build/debug

echo "=== mingw: configure and build the Windows program and tests"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"

# The debug tree's (already built when scripts/test.sh's debug stage ran).
echo "=== mingw: the Linux program and payload tool to compare with"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs" --target zq_uefi_capsule zq_payload

echo "=== mingw: a fresh Wine prefix"
export WINEPREFIX="$root/$build/wine-prefix"
export WINEDEBUG=-all
# No .NET or browser engine: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
rm -rf "$WINEPREFIX"
scratch="$root/$build/scratch"
rm -rf "$scratch" && mkdir -p "$scratch"
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1
# Without a display, windows need the null graphics driver (they work, unseen).
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
# Temporary files on the same drive as the build, as on a build machine.
scratch_windows=$(winepath -w "$scratch")
wine reg add 'HKCU\Environment' /v TEMP /d "$scratch_windows" /f >/dev/null 2>&1
wine reg add 'HKCU\Environment' /v TMP /d "$scratch_windows" /f >/dev/null 2>&1
wineserver -w

echo "=== mingw: tests under Wine"
# A test program that fails is run once more: under Wine on a busy machine a
# thread blocked in a read (the console tests' key wait) was seen, now and
# then, never to be woken; a fault of our own fails both runs.
ctest --test-dir "$build" --output-on-failure --repeat until-pass:2

echo "=== mingw: black-box checks of the program"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
tests/platform/win32/program_test.sh "$build/src/platform/win32/ZQ_UEFI_Capsule.exe" \
  "$build/tests/platform/win32/zq_win32_probe.exe" "$host/src/platform/linux/zq_uefi_capsule" \
  "$host/tools/payload/zq_payload" "$version" "$root/$build/artefacts"

wineserver -k 2>/dev/null || true
echo "=== mingw: done in $((SECONDS - started)) s"
