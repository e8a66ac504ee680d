#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# Usage: scripts/deps.sh [test] [PACKAGE...]
#   "test" adds what the tests need; further names are installed as well.
set -euo pipefail

packages=(cmake g++ make pkg-config nlohmann-json3-dev libusb-1.0-0-dev libudev-dev libsystemd-dev nettle-dev qt6-base-dev)
if [[ "${1:-}" == "test" ]]; then
  packages+=(libgtest-dev libgmock-dev googletest xvfb xauth imagemagick clang-format python3-jsonschema
            bash-completion groff-base lintian debootstrap ansible-core ansible-lint)
  shift
fi
packages+=("$@")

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
