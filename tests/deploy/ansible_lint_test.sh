#!/usr/bin/env bash
# ansible-lint over the Ansible role and the example playbook and inventory,
# with the production profile, offline. Exits 77 (skipped) without ansible-lint.
set -uo pipefail
ansible=$(cd "$(dirname "$0")/../../deploy/ansible" && pwd)
if ! command -v ansible-lint >/dev/null; then
  echo "skipped: ansible-lint is not installed (Debian package ansible-lint)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Its caches and Ansible's files go to the test's folder.
export HOME="$work" XDG_CACHE_HOME="$work/cache" ANSIBLE_HOME="$work/ansible" ANSIBLE_LOCAL_TEMP="$work/ansible/tmp"
cd "$ansible" &&
  ansible-lint --offline --nocolor --profile production -p update_controllers.yml inventory.example.yml roles/controller_firmware
