#!/usr/bin/env bash
# Runs the system-journal read-back test against a journald of its own: in a
# private mount namespace, with fresh /run and /var/log/journal, so that a
# machine without journald (a container) can read the program's entries back
# and a developer's journal receives nothing. Needs root, unshare and
# systemd-journald; without them the test is skipped (status 77).
# Usage: with_private_journald.sh TEST_PROGRAM
set -uo pipefail
tests=$1

skip() { echo "skipped: $*"; exit 77; }
journald=""
for candidate in /lib/systemd/systemd-journald /usr/lib/systemd/systemd-journald; do
  [[ -x $candidate ]] && { journald=$candidate; break; }
done
[[ -n $journald ]] || skip "systemd-journald is not installed"
command -v journalctl >/dev/null || skip "journalctl is not installed"
[[ $(id -u) -eq 0 ]] || skip "a journald of the test's own needs root"
unshare -m --propagation private true 2>/dev/null || skip "no private mount namespace can be made here"

# shellcheck disable=SC2016 # expanded in the namespace's shell
exec unshare -m --propagation private bash -c '
  set -u
  journald=$1 tests=$2
  mount -t tmpfs tmpfs /run || exit 1
  [[ -d /var/log/journal ]] && { mount -t tmpfs tmpfs /var/log/journal || exit 1; }
  mkdir -p /run/systemd/journal
  "$journald" >/run/journald.log 2>&1 &
  journald_pid=$!
  for _ in $(seq 100); do [[ -S /run/systemd/journal/socket ]] && break; sleep 0.1; done
  if [[ ! -S /run/systemd/journal/socket ]]; then
    echo "journald did not start:"; cat /run/journald.log
    kill "$journald_pid" 2>/dev/null
    exit 1
  fi
  "$tests" --gtest_filter="SystemJournalReadBack.*" >/run/tests.log 2>&1
  status=$?
  kill "$journald_pid"
  wait "$journald_pid" 2>/dev/null
  cat /run/tests.log
  # With journald running the test must not skip.
  if grep -q "^\[  SKIPPED \]" /run/tests.log; then
    echo "FAIL: the read-back skipped although journald ran"
    exit 1
  fi
  exit "$status"
' namespace "$journald" "$tests"
