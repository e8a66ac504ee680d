#!/usr/bin/env bash
# Real-kernel proof: installs what the virtual machine needs from Debian's
# packages, then runs vm/run.sh, which builds the program and the controller
# emulators, boots the machine and compares every case with the simulator.
# Ends with vm/run.sh's "N passed, N failed, N skipped" line and its status.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
# qemu and busybox run the machine; udevd in the guest (unpacked from the udev
# package, never installed) needs these libraries from the host.
packages=(qemu-system-x86 busybox-static binutils libkmod2 libacl1 libblkid1 libcap2 libselinux1)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

exec vm/run.sh
