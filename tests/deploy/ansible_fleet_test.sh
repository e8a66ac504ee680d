#!/usr/bin/env bash
# The Ansible role in deploy/ansible, run by the example playbook against a
# fleet of local hosts, each with its own work folder and simulated
# controllers: one already current, one to update, one whose controller fails
# in the middle of the download, one with no controller.
# Usage: ansible_fleet_test.sh PROGRAM PAYLOAD_TOOL
# Exits 77 (skipped) when ansible-playbook is not installed. ZQ_KEEP_WORK=1
# keeps the hosts, reports and play logs (the folder is printed).
set -uo pipefail
program=$(realpath "$1")
tool=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
playbook="$here/../../deploy/ansible/update_controllers.yml"
schema="$here/../../docs/result.schema.json"

if ! command -v ansible-playbook >/dev/null; then
  echo "skipped: ansible-playbook is not installed (Debian package ansible-core)"
  exit 77
fi
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM ZQ_SIMULATE ZQ_SIM_STATE ZQ_STATE_DIR ZQ_RESULT
work=$(mktemp -d)
trap '[[ -n ${ZQ_KEEP_WORK:-} ]] && echo "kept $work" || rm -rf "$work"' EXIT

# Ansible keeps everything under the test's folder: no ~/.ansible, no retry
# files, no configuration of the machine's or the working folder's.
mkdir "$work/ansible" && : >"$work/ansible/ansible.cfg"
export ANSIBLE_HOME="$work/ansible" ANSIBLE_LOCAL_TEMP="$work/ansible/tmp" ANSIBLE_REMOTE_TEMP="$work/ansible/tmp"
export ANSIBLE_CONFIG="$work/ansible/ansible.cfg" ANSIBLE_RETRY_FILES_ENABLED=false ANSIBLE_NOCOWS=1 ANSIBLE_NOCOLOR=1
export ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_DEPRECATION_WARNINGS=false ANSIBLE_FORKS=4 ANSIBLE_PIPELINING=true

failures=0
passes=0
check() {  # name, condition (0 = pass)
  if [[ $2 -eq 0 ]]; then passes=$((passes + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
json() {  # file, python expression over the document "d"
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1" 2>/dev/null
}
host_entry() {  # report, host, python expression over the host's entry "h"
  python3 -c "import json,sys; h={e['host']: e for e in json.load(open(sys.argv[1]))['hosts']}[sys.argv[2]]; print($3)" "$1" "$2" 2>/dev/null
}

"$tool" image --pages 8 --page-size 1024 --seed 7 --out "$work/fw-0106.bin" >/dev/null || exit 1

# Each host's controllers. The image carries version 0x0106: the simulator
# is told so through "updated".
controller() {  # version, extra fields
  printf '{ "name": "A", "route": "hid", "productId": "0x053F", "firmwareVersion": "%s", "asic": true,
    "pageSize": 1024, "block1": "0102030405060708090a0b0c0d0e0f101112131415161718191a", "block5": "a1b2c3d4",
    "updated": { "firmwareVersion": "0x0106" }%s }' "$1" "${2:-}"
}
hosts=(failing current update empty)
declare -A scenario=(
  [current]="{ \"controllers\": [ $(controller 0x0106) ] }"
  [update]="{ \"controllers\": [ $(controller 0x0105) ] }"
  [failing]="{ \"controllers\": [ $(controller 0x0105 ', "faults": [ { "command": "SetPage", "occurrence": 4, "times": 30, "effect": "fail" } ]') ] }"
  [empty]='{ "controllers": [] }'
)

new_fleet() {  # name [copy]: fresh hosts and inventory under $work/NAME; "copy": the role copies the program
  local fleet=$work/$1
  mkdir -p "$fleet"
  {
    echo "all:"
    echo "  vars:"
    echo "    ansible_connection: local"
    echo "    ansible_python_interpreter: $(command -v python3)"
    if [[ ${2:-} == copy ]]; then
      echo "    controller_firmware_binary: $program"
      echo "    controller_firmware_command: '{{ controller_firmware_work_dir }}/zq_uefi_capsule'"
    else
      echo "    controller_firmware_command: $program"
    fi
    echo "    controller_firmware_image: $work/fw-0106.bin"
    echo "    controller_firmware_version: '0x0106'"
    echo "    controller_firmware_report_dir: $fleet/report"
    echo "  children:"
    echo "    touch_controllers:"
    echo "      hosts:"
    for host in "${hosts[@]}"; do
      mkdir -p "$fleet/$host"
      echo "${scenario[$host]}" >"$fleet/$host/scenario.json"
      echo "        $host:"
      echo "          controller_firmware_work_dir: $fleet/$host"
      echo "          controller_firmware_environment:"
      echo "            ZQ_SIMULATE: $fleet/$host/scenario.json"
      echo "            ZQ_SIM_STATE: $fleet/$host/state.json"
    done
  } >"$fleet/inventory.yml"
}
play() {  # fleet, extra arguments; the output goes to fleet/play.log
  ansible-playbook -i "$work/$1/inventory.yml" "$playbook" "${@:2}" >"$work/$1/play.log" 2>&1
}
sim_version() {  # fleet, host: the simulated controller's firmware version as its state file holds it
  json "$work/$1/$2/state.json" "d['controllers'][0]['firmwareVersion']"
}

# Check only, on a fleet whose hosts all run at once: nothing is written, no
# host fails, and the report says what each host would do.
new_fleet check
play check -e controller_firmware_check_only=true -e '{"controller_firmware_waves": ["100%"]}'
check "check-only play succeeds" $?
report=$work/check/report/fleet-report.json
check "check-only report's mode" $([[ $(json "$report" "d['mode']") == check ]]; echo $?)
for expected in "failing|would update" "current|already current" "update|would update" "empty|nothing to do"; do
  host=${expected%%|*}
  outcome=$(host_entry "$report" "$host" "h['outcome']")
  check "check-only: $host: $outcome" $([[ $outcome == "${expected#*|}" ]]; echo $?)
done
for host in failing current update; do
  check "check-only: $host: nothing written" \
    $([[ $(json "$work/check/report/results/$host.json" "[c['written'] for c in d['controllers']]") == "[False]" ]]; echo $?)
  check "check-only: $host: no update run" $([[ ! -e $work/check/$host/result.json ]]; echo $?)
done
check "check-only: the controller to update still runs 0x0105" \
  $([[ $(sim_version check update) == 0x0105 ]]; echo $?)

# Two waves, the failing host and the current one in the first, and half of a
# wave may fail: the second wave runs too, and the report gathers both. (A
# wave in which every host fails always ends the play.) The role copies the
# program to each host.
new_fleet all copy
play all -e '{"controller_firmware_waves": [2, "100%"]}' -e controller_firmware_max_fail_percentage=50
status=$?
check "a failed host fails the play (status $status)" $([[ $status -eq 2 ]]; echo $?)
report=$work/all/report/fleet-report.json
check "report lists the hosts in order" \
  $([[ $(json "$report" "' '.join(h['host'] for h in d['hosts'])") == "${hosts[*]}" ]]; echo $?)
# Host|outcome|exit status|version before|version after
for expected in "failing|failed|1004|0x0105|None" "current|already current|0|0x0106|0x0106" \
                "update|updated|0|0x0105|0x0106" "empty|nothing to do|1000"; do
  IFS='|' read -r host outcome exit before after <<<"$expected"
  actual=$(host_entry "$report" "$host" \
    "'|'.join(map(str, [h['outcome'], h['exitStatus']] + [v for c in h['controllers'] for v in (c['versionBefore'], c['versionAfter'])]))")
  check "report: $expected (is $host|$actual)" $([[ "$host|$actual" == "$expected" ]]; echo $?)
done
check "the updated controller runs 0x0106" $([[ $(sim_version all update) == 0x0106 ]]; echo $?)
check "the current controller was not written" $([[ ! -e $work/all/current/result.json ]]; echo $?)
check "the program was copied to each host" $([[ -x $work/all/empty/zq_uefi_capsule ]]; echo $?)
check "the failing host's result names the failed Set Page" \
  $([[ $(json "$work/all/report/results/failing.json" "d['outcome']['resultCode']") == 0x800203EC ]]; echo $?)
check "the host with no controller ran the update (status 1000)" \
  $([[ $(json "$work/all/report/results/empty.json" "d['mode'], d['outcome']['exitStatus']") == "update 1000" ]]; echo $?)
markdown=$work/all/report/fleet-report.md
grep -qxF '| update | sim-1-1 | 0x053F | 0x0105 | 0x0106 | updated | 0 |' "$markdown"
check "Markdown row of the updated host" $?
for host in "${hosts[@]}"; do
  grep -q "^| $host |" "$markdown"; check "Markdown lists $host" $?
done
if python3 -c "import jsonschema" 2>/dev/null; then
  python3 "$here/../support/validate_results.py" "$schema" "$work"/{check,all}/report/results/*.json
  check "fetched result files match the schema" $?
fi
# Waves with the failing host alone in the first and no failure tolerated:
# the play stops there; the later hosts are never touched.
new_fleet waves
play waves -e '{"controller_firmware_waves": [1, "100%"]}' -e controller_firmware_max_fail_percentage=0
status=$?
check "waves: the play fails (status $status)" $([[ $status -eq 2 ]]; echo $?)
report=$work/waves/report/fleet-report.json
check "waves: the first wave's host failed" $([[ $(host_entry "$report" failing "h['outcome']") == failed ]]; echo $?)
for host in current update empty; do
  check "waves: $host not reached" $([[ $(host_entry "$report" "$host" "h['outcome']") == "not reached" ]]; echo $?)
  check "waves: $host untouched" $([[ -z $(ls -A "$work/waves/$host" | grep -vx scenario.json) ]]; echo $?)
  check "waves: no result fetched from $host" $([[ ! -e $work/waves/report/results/$host.json ]]; echo $?)
done

if ((failures)); then
  for log in "$work"/*/play.log; do echo "--- $log"; tail -30 "$log"; done
fi
echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
