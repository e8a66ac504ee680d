#!/usr/bin/env bash
# Real-kernel proof: installs what the virtual machine needs from Debian's
# packages, then runs vm/run.sh, which builds the program and the controller
# emulators, boots the machine and compares every case with the simulator.
# Ends with vm/run.sh's "N passed, N failed, N skipped" line and its status.
set -euo pipefail
cd "$(dirname "$0")/.."

# qemu and busybox run the machine; udevd in the guest (unpacked from the udev
# package, never installed) needs these libraries from the host.
scripts/deps.sh qemu-system-x86 busybox-static binutils libkmod2 libacl1 libblkid1 libcap2 libselinux1

exec vm/run.sh
