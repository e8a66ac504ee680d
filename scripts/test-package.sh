#!/usr/bin/env bash
# Builds the Debian package, checks what it holds and has lintian find no
# error in it, then installs it on a clean, minimal Debian made with
# debootstrap and runs the installed program there. Needs root (for
# debootstrap and chroot); without it the check is skipped.
# No errexit: a failing check is counted and reported, and the checks go on.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

if [[ $(id -u) -ne 0 ]]; then
  echo "package test skipped: needs root for debootstrap and chroot"
  exit 0
fi

scripts/deps.sh debootstrap lintian bash-completion || exit 1

build=build/package
root=$build/clean-root
passes=0
failures=0
check() {  # name, status (0 = pass)
  if [[ $2 -eq 0 ]]; then passes=$((passes + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZQ_BUILD_TESTS=OFF &&
       cmake --build "$build" -j "$(nproc)" &&
       rm -f "$build"/*.deb && (cd "$build" && cpack -G DEB); } >"$build/build.log" 2>&1; then
  tail -40 "$build/build.log"
  echo "0 passed, 1 failed"
  exit 1
fi
deb=$(ls "$build"/*.deb)
echo "package: $deb"

contents=$(dpkg-deb -c "$deb")
doc=usr/share/doc/zq-uefi-capsule
for f in usr/bin/zq_uefi_capsule usr/bin/zq_payload usr/lib/zq-uefi-capsule/zq_uefi_capsule-desktop \
         usr/lib/udev/rules.d/70-zq-touch-controllers.rules \
         usr/share/man/man1/zq_uefi_capsule.1.gz usr/share/man/man1/zq_payload.1.gz usr/share/bash-completion/completions/zq_uefi_capsule \
         $doc/copyright $doc/changelog.gz $doc/result.schema.json; do
  grep -q "\./$f\$" <<<"$contents"; check "package holds $f" $?
done
dpkg-deb -f "$deb" Depends | grep -q libusb; check "package depends on libusb" $?
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6; check "package depends on Qt (the desktop program's)" $?

# The files as packaged: the manual page is this tree's, the changelog's
# latest entry is this version's, and the completion works with the
# packaged program.
unpacked=$build/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
for page in zq_uefi_capsule zq_payload; do
  zcat "$unpacked/usr/share/man/man1/$page.1.gz" | cmp -s - "packaging/$page.1"
  check "packaged manual page is packaging/$page.1" $?
done
version=$(dpkg-deb -f "$deb" Version)
[[ $(zcat "$unpacked/$doc/changelog.gz" | head -1) == "zq-uefi-capsule ($version) "* ]]
check "changelog's latest entry is for $version (packaging/changelog.in)" $?
tests/packaging/completion_test.sh "$unpacked/usr/share/bash-completion/completions/zq_uefi_capsule" \
  "$unpacked/usr/bin/zq_uefi_capsule" >"$build/completion.log" 2>&1
check "packaged bash completion (see $build/completion.log)" $?
# Qt is the desktop program's alone: the program a run starts needs none of it.
! readelf -d "$unpacked/usr/bin/zq_uefi_capsule" | grep -q 'NEEDED.*libQt6'
check "packaged zq_uefi_capsule needs no Qt library" $?

# Debian's package checker: an error fails the stage, warnings are shown.
lintian --fail-on error "$deb"
check "lintian reports no error" $?

# A clean machine: the minimal Debian this machine's own archive gives.
if [[ ! -x "$root/usr/bin/apt-get" ]]; then
  rm -rf "$root"
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  if ! debootstrap --variant=minbase "$suite" "$root" ${mirror:+"$mirror"} >"$build/debootstrap.log" 2>&1; then
    tail -20 "$build/debootstrap.log"
    echo "FAIL: debootstrap of a clean $suite"
    echo "$passes passed, $((failures + 1)) failed"
    exit 1
  fi
fi
cp "$deb" "$root/tmp/zq.deb"
chroot "$root" /bin/sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/zq.deb' \
  >"$build/install.log" 2>&1
check "installs with its dependencies on a clean system" $?

out=$(chroot "$root" zq_uefi_capsule /s /? </dev/null); status=$?
check "installed program runs" $status
[[ "$out" == "Proper command line format is:"* ]]; check "installed program prints its help" $?
# A run that gets a window: the installed program hands it to the installed
# desktop program, which shows it (Qt's offscreen platform: no display here).
# The terminal would print the status line; the window keeps it.
cat >"$root/tmp/zq-window.json" <<'JSON'
{ "resource": "placeholder", "answers": {},
  "controllers": [ { "name": "A", "productId": "0x053F", "firmwareVersion": "0x0105", "asic": true } ] }
JSON
rm -f "$root/tmp/zq-window-report.json"
chroot "$root" zq_payload image --pages 8 --page-size 1024 --seed 3 --out /tmp/zq-image.bin >/dev/null
out=$(chroot "$root" env QT_QPA_PLATFORM=offscreen ZQ_SIMULATE=/tmp/zq-window.json ZQ_SIM_REPORT=/tmp/zq-window-report.json \
  zq_uefi_capsule /f /tmp/zq-image.bin </dev/null 2>"$build/window-err.txt"); status=$?
check "installed program's window run: status 0" $status
[[ "$out" != *"Controller Firmware has been updated."* ]] && ! grep -q 'not available' "$build/window-err.txt" &&
  grep -q '"imageInstalled": *true' "$root/tmp/zq-window-report.json"
check "installed program hands the window run to the desktop program (see $build/window-err.txt)" $?
chroot "$root" test -f /usr/lib/udev/rules.d/70-zq-touch-controllers.rules; check "udev rule installed" $?
if chroot "$root" sh -c 'command -v udevadm' >/dev/null 2>&1 && udevadm verify --help >/dev/null 2>&1; then
  udevadm verify "$root/usr/lib/udev/rules.d/70-zq-touch-controllers.rules"; check "udevadm verify" $?
fi
chroot "$root" dpkg -r zq-uefi-capsule >/dev/null 2>&1; check "removes cleanly" $?

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
