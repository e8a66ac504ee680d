#!/usr/bin/env bash
# Black-box checks of the built program: the information switches, exit
# statuses as the shell sees them, and simulated runs with their reports.
# Usage: program_test.sh PROGRAM PAYLOAD_TOOL
#
# Every run writes its result file (ZQ_RESULT), and every result file is
# checked against the schema at the end.
set -uo pipefail
program_file=$1
tool=$2
here=$(cd "$(dirname "$0")" && pwd)
schema="$here/../../docs/result.schema.json"
# These checks read the terminal presentation: no desktop window.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
results="$work/results"
mkdir "$results"

run_program() {  # the program, with a result file of its own unless one is named
  ZQ_RESULT="${ZQ_RESULT:-$(mktemp -u "$results/run-XXXXXX.json")}" "$program_file" "$@"
}
program=run_program
json_field() {  # file, python expression over the document "d"
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"
}

check() {  # name, condition (0 = pass)
  if [[ $2 -eq 0 ]]; then passes=$((passes + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

# Silent help: the exact text, then the key prompt; the key wait ends at end of input.
expected=$(printf 'Proper command line format is:\n\n/f Filename\tUse payload file\n/? /h\t\tShow this help text\n/i\t\tIgnore ProductId / Revision\n\t\t\t(forced download)\n/p\t\tShow Payload Information\n/s\t\tSilent Mode\n\t\t\t(no user interface, revision ignored)\n/v\t\tShow Software Version\n/m /x\t\tShow Exit Status Message Codes\n/a\t\tAuto Detect Hot Plugged Controllers\n\t\t\t(ignored in silent mode)\n\n\nPress any key to exit\n_')
actual=$("$program" /s /? </dev/null; printf '_')
check "silent help text" $([[ "$actual" == "$expected" ]]; echo $?)
"$program" /s /? </dev/null >/dev/null; check "silent help exits 0" $?

# The placeholder payload with no file named: the no-payload line, status 0.
out=$(ZQ_SIMULATE= "$program" /s </dev/null); status=$?
check "no payload line" $([[ "$out" == "No payload in executable or payload file name specified." ]]; echo $?)
check "no payload status" $status

# A named payload file that can't be loaded: the file and the system's reason
# on standard error, status 1009 (241 to the shell); the terminal presentation
# shows the same message as its box. Names are relative: a word starting with
# "/" is a switch.
mkdir "$work/folder"
: >"$work/empty.bin"
printf 'x' >"$work/unreadable.bin"
chmod 000 "$work/unreadable.bin"
long=$(printf 'n%.0s' $(seq 258))  # the command line takes it; the system's limit is 255
while IFS='|' read -r label switches name reason; do
  if [[ $name == unreadable.bin && $(id -u) -eq 0 ]]; then
    echo "skipped: $label (root reads any file)"
    continue
  fi
  expected="cannot load the payload file \"$name\": $reason"
  err=$(cd "$work" && ZQ_SIMULATE= "$program" $switches "$name" 2>&1 >"$work/load.out" </dev/null); status=$?
  check "$label: status 1009" $([[ $status -eq $((1009 % 256)) ]]; echo $?)
  check "$label: the file and the reason on standard error" $([[ "$err" == "$expected" ]]; echo $?)
  if [[ $switches == */s* ]]; then
    check "$label: nothing on standard output" $([[ ! -s "$work/load.out" ]]; echo $?)
  else
    grep -qF "$expected" "$work/load.out"; check "$label: the message shown" $?
  fi
done <<EOF
silent, missing file|/s /f|missing.bin|No such file or directory
silent, forced, missing file|/s /i|missing.bin|No such file or directory
silent, a folder|/s /f|folder|it is not a regular file
silent, empty file|/s /f|empty.bin|the file is empty
silent, no read permission|/s /f|unreadable.bin|Permission denied
silent, over-long name|/s /f|$long|File name too long
interactive, missing file|/f|missing.bin|No such file or directory
EOF

# A simulated typical run through the program, with its report.
"$tool" image --pages 8 --page-size 1024 --seed 3 --out "$work/image.bin" >/dev/null
"$tool" write --image "$work/image.bin" --source 0x053F --target 0x053F --version 0x0106 --out "$work/payload.bin" >/dev/null
cat >"$work/typical.json" <<'JSON'
{ "resource": "payload.bin",
  "controllers": [ { "name": "A", "productId": "0x053F", "firmwareVersion": "0x0105" } ] }
JSON
ZQ_SIMULATE="$work/typical.json" ZQ_SIM_REPORT="$work/report.json" "$program" </dev/null >"$work/out.txt"
check "typical run exits 0" $?
grep -q '"exitStatus": *0' "$work/report.json"; check "report exit status" $?
grep -q '"firmwareVersion": *"0x0106"' "$work/report.json"; check "report new version" $?
grep -q 'Controller Firmware has been updated.' "$work/out.txt"; check "status line printed" $?

# An auto-detect run parked after its update: B plugged in a minute later is
# updated by a second cycle; the report shows both cycles, the result file
# both controllers with their cycle.
cat >"$work/hot-plug.json" <<'JSON'
{ "resource": "payload.bin", "answers": { "confirm": [] },
  "controllers": [ { "name": "A", "productId": "0x053F", "firmwareVersion": "0x0105" },
                   { "name": "B", "productId": "0x053F", "firmwareVersion": "0x0105", "arrivesAtMs": 60000 } ] }
JSON
ZQ_SIMULATE="$work/hot-plug.json" ZQ_SIM_REPORT="$work/hot-plug-report.json" ZQ_RESULT="$work/hot-plug-result.json" \
  "$program" /a </dev/null >/dev/null
check "hot-plug run exits 0" $?
check "hot-plug report: a cycle event per cycle" \
  $([[ $(json_field "$work/hot-plug-report.json" "[e['cycle'] for e in d['events'] if 'cycle' in e]") == "[1, 2]" ]]; echo $?)
check "hot-plug report: B updated" \
  $([[ $(json_field "$work/hot-plug-report.json" "[c['firmwareVersion'] for c in d['controllers']]") == "['0x0106', '0x0106']" ]]; echo $?)
check "hot-plug result: both controllers with their cycle" \
  $([[ $(json_field "$work/hot-plug-result.json" "[(c['port'], c['cycle']) for c in d['controllers']]") == "[('sim-1-1', 1), ('sim-1-2', 2)]" ]]; echo $?)

# A payload file (an image for any product of the ASIC kind) named by an
# absolute path holding a space, through each form of the file option; the
# program carries only the placeholder payload.
mkdir -p "$work/my images"
cp "$work/image.bin" "$work/my images/fw.bin"
cat >"$work/from-file.json" <<'JSON'
{ "resource": "placeholder",
  "controllers": [ { "name": "A", "productId": "0x053F", "firmwareVersion": "0x0105", "asic": true } ] }
JSON
for form in "-s -f" "/s /f" "--silent --file"; do
  read -r silent file <<<"$form"
  rm -f "$work/file-report.json"
  ZQ_SIMULATE="$work/from-file.json" ZQ_SIM_REPORT="$work/file-report.json" \
    "$program" "$silent" "$file" "$work/my images/fw.bin" </dev/null >/dev/null
  check "$form with an absolute path: status 0" $?
  grep -q '"imageInstalled": *true' "$work/file-report.json"
  check "$form with an absolute path: the controller updated" $?
done
# A line feed inside an argument does not cut off the ones after it: this run
# stays silent and takes its file.
rm -f "$work/file-report.json"
ZQ_SIMULATE="$work/from-file.json" ZQ_SIM_REPORT="$work/file-report.json" \
  "$program" $'x\n' /s /f "$work/my images/fw.bin" </dev/null >/dev/null
check "line feed in an argument: status 0" $?
grep -q '"imageInstalled": *true' "$work/file-report.json"
check "line feed in an argument: the controller updated" $?

# --help: the usage text, status 0. An unknown option: two lines on standard
# error, nothing run, status 2.
out=$("$program" --help </dev/null); status=$?
check "--help exits 0" $status
check "--help prints the usage" $([[ "$out" == "Usage: zq_uefi_capsule "* && "$out" == *--status-codes* ]]; echo $?)
err=$(ZQ_SIMULATE="$work/from-file.json" "$program" --frobnicate /s 2>&1 >/dev/null </dev/null); status=$?
check "unknown option: status 2" $([[ $status -eq 2 ]]; echo $?)
check "unknown option: named, with the pointer to --help" $([[ "$err" == "zq_uefi_capsule: unrecognized option '--frobnicate'"$'\n'"Try 'zq_uefi_capsule --help' for more information." ]]; echo $?)

# Two runs on the same simulated controller through a state file: the second
# finds the version the first installed, asks about it (No: no terminal) and
# writes nothing.
ZQ_SIMULATE="$work/typical.json" ZQ_SIM_STATE="$work/state.json" "$program" </dev/null >/dev/null
check "first run with a state file exits 0" $?
grep -q '"firmwareVersion": *"0x0106"' "$work/state.json"; check "state file holds the new version" $?
ZQ_SIMULATE="$work/typical.json" ZQ_SIM_STATE="$work/state.json" ZQ_SIM_REPORT="$work/again.json" \
  "$program" </dev/null >/dev/null
check "second run exits 0" $?
grep -q '"pagesProgrammed": *0' "$work/again.json"; check "second run writes no page" $?
grep -q '"firmwareVersion": *"0x0106"' "$work/again.json"; check "second run keeps the version" $?
# A state for a controller the scenario does not have: one line, status 2.
sed 's/"name": *"A"/"name": "Z"/' "$work/state.json" >"$work/other-state.json"
err=$(ZQ_SIMULATE="$work/typical.json" ZQ_SIM_STATE="$work/other-state.json" "$program" /s 2>&1 >/dev/null </dev/null)
status=$?
check "unknown controller in the state file: status 2" $([[ $status -eq 2 ]]; echo $?)
check "unknown controller in the state file: one line" \
  $([[ $(printf '%s\n' "$err" | wc -l) -eq 1 && "$err" == *other-state.json*Z* ]]; echo $?)

# A payload whose header promises more image than the file holds: the load
# error, and no system error in it, since no system call failed (an errno
# that some earlier call left behind is not the cause).
size=$(stat -c %s "$work/payload.bin")
head -c $((size - 100)) "$work/payload.bin" >"$work/lying.bin"
cat >"$work/lying.json" <<'JSON'
{ "resource": "lying.bin",
  "controllers": [ { "name": "A", "productId": "0x053F", "firmwareVersion": "0x0105" } ] }
JSON
ZQ_SIMULATE="$work/lying.json" ZQ_SIM_REPORT="$work/lying-report.json" "$program" </dev/null >"$work/lying.txt"
check "lying header: status 1009 as the shell sees it" $([[ $? -eq $((1009 % 256)) ]]; echo $?)
grep -qxF 'Error 8003c012 loading firmware.' "$work/lying.txt"; check "lying header: the load error, no system error" $?
grep -qF 'Error 8003c012 loading firmware."' "$work/lying-report.json"; check "lying header: the box in the report" $?
! grep -qi 'win error\|system error' "$work/lying.txt" "$work/lying-report.json"
check "lying header: no Windows or stale system error named" $?

# No controller: status 1000, which the shell sees as 232; the report keeps the full value.
cat >"$work/empty.json" <<'JSON'
{ "resource": "payload.bin", "controllers": [] }
JSON
ZQ_SIMULATE="$work/empty.json" ZQ_SIM_REPORT="$work/empty-report.json" "$program" /s </dev/null >/dev/null
check "no controller exits 232" $([[ $? -eq 232 ]]; echo $?)
grep -q '"exitStatus": *1000' "$work/empty-report.json"; check "report keeps 1000" $?

# A bad scenario: one line on standard error naming file and field, status 2.
echo '{ "controllers": [ { "firmwareVersion": "0x0105" } ] }' >"$work/bad.json"
err=$(ZQ_SIMULATE="$work/bad.json" "$program" /s 2>&1 >/dev/null </dev/null); status=$?
check "bad scenario status 2" $([[ $status -eq 2 ]]; echo $?)
check "bad scenario one line" $([[ $(printf '%s\n' "$err" | wc -l) -eq 1 && "$err" == *bad.json*productId* ]]; echo $?)
ZQ_SIMULATE="$work/missing.json" "$program" /s </dev/null >/dev/null 2>&1
check "missing scenario status 2" $([[ $? -eq 2 ]]; echo $?)

# The result file: what the run did, for scripts. A typical run.
ZQ_SIMULATE="$work/typical.json" "$program" /s --result "$work/typical-result.json" </dev/null >/dev/null
check "result: typical run exits 0" $?
check "result: the run's outcome" $([[ $(json_field "$work/typical-result.json" 'd["outcome"]["exitStatus"], d["mode"]') == "0 update" ]]; echo $?)
check "result: the image's SHA-256" \
  $([[ $(json_field "$work/typical-result.json" 'd["payload"]["sha256"]') == "$(sha256sum <"$work/image.bin" | cut -d' ' -f1)" ]]; echo $?)
check "result: the controller before and after" \
  $([[ $(json_field "$work/typical-result.json" '[(c["version"], c["after"]["version"], c["plan"], c["settingsRestored"], c["outcome"]["exitStatus"]) for c in d["controllers"]]') == "[('0x0105', '0x0106', 'bootloader', True, 0)]" ]]; echo $?)
# Early ends write one too: no payload, no controller.
ZQ_SIMULATE= ZQ_RESULT="$work/no-payload-result.json" "$program" /s </dev/null >/dev/null
check "result: no payload" $([[ $(json_field "$work/no-payload-result.json" 'd["payload"], d["controllers"], d["outcome"]["exitStatus"]') == "None [] 0" ]]; echo $?)
ZQ_SIMULATE="$work/empty.json" ZQ_RESULT="$work/none-result.json" "$program" /s </dev/null >/dev/null
check "result: no controller" $([[ $(json_field "$work/none-result.json" 'd["controllers"], d["outcome"]["exitStatus"], d["outcome"]["resultCode"]') == "[] 1000 0x800203E8" ]]; echo $?)
# A result file that can't be written: said on standard error; the run's status stays its own.
err=$(ZQ_SIMULATE="$work/typical.json" "$program" /s --result "$work/no/such/folder/r.json" 2>&1 >/dev/null </dev/null)
check "result: unwritable, the run's status" $?
check "result: unwritable, said" $([[ "$err" == "cannot write the result file \"$work/no/such/folder/r.json\": "* ]]; echo $?)

# The listing and the check change nothing: no command that writes reaches
# the controller (the trace of the simulated transfers shows every one).
sed 's/"resource"/"trace": true, "resource"/' "$work/typical.json" >"$work/traced.json"
no_writing_command() {  # report file: 0 when its trace holds no writing command and no page was written
  python3 - "$1" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
# Command and data feature reports (ids 3 and 5) carrying a command that changes the controller.
writing = {0x01, 0x05, 0x07, 0x08, 0x11, 0x12, 0x13}
bad = [t for t in report["trace"] if t["op"] == "setFeature" and t["bytes"][:2] in ("03", "05")
       and int(t["bytes"][2:4], 16) in writing]
pages = sum(c["pagesProgrammed"] for c in report["controllers"])
sys.exit(1 if bad or pages or not report["trace"] else 0)
PY
}
out=$(ZQ_SIMULATE="$work/traced.json" ZQ_SIM_REPORT="$work/check-report.json" "$program" --check --json </dev/null)
check "check: status 0" $?
check "check: update through the bootloader" \
  $([[ $(python3 -c 'import json,sys; d=json.load(sys.stdin); print([c["action"] for c in d["controllers"]])' <<<"$out") == "['update through the bootloader']" ]]; echo $?)
no_writing_command "$work/check-report.json"; check "check: no writing command in the trace" $?
out=$(ZQ_SIMULATE="$work/traced.json" ZQ_SIM_REPORT="$work/check-report.json" "$program" /c </dev/null)
check "/c: status 0" $?
check "/c: says why" $([[ "$out" == *"would update through the bootloader: firmware 0x0105 is older than the payload's 0x0106"* ]]; echo $?)
out=$(ZQ_SIMULATE="$work/traced.json" ZQ_SIM_REPORT="$work/list-report.json" "$program" --list </dev/null)
check "list: status 0" $?
check "list: the controller" $([[ "$out" == "controller 1: hid "*", product 0x053F, firmware 0x0105, running"* ]]; echo $?)
no_writing_command "$work/list-report.json"; check "list: no writing command in the trace" $?
out=$(ZQ_SIMULATE="$work/traced.json" "$program" -l --json </dev/null)
check "list --json" $([[ $(python3 -c 'import json,sys; d=json.load(sys.stdin); print(d["mode"], [c["version"] for c in d["controllers"]])' <<<"$out") == "list ['0x0105']" ]]; echo $?)
# A check that finds a refusal ends with the status the update would give.
sed 's/"firmwareVersion": "0x0105"/"firmwareVersion": "0x0105", "inBootloader": true/' "$work/from-file.json" >"$work/waiting.json"
out=$(ZQ_SIMULATE="$work/waiting.json" "$program" --check -f "$work/my images/fw.bin" </dev/null)
check "check: refusal status 1009" $([[ $? -eq $((1009 % 256)) ]]; echo $?)
check "check: refusal said" $([[ "$out" == *"would refuse: it is in its bootloader"* ]]; echo $?)
ZQ_SIMULATE="$work/empty.json" "$program" -c </dev/null >/dev/null
check "check: no controller exits 232" $([[ $? -eq 232 ]]; echo $?)
"$program" --json -s </dev/null >/dev/null 2>&1
check "--json without --list or --check: status 2" $([[ $? -eq 2 ]]; echo $?)

# Qt belongs to the desktop program (zq_uefi_capsule-desktop) alone: this
# program needs no Qt library, and a run of it that waits has none mapped.
# libsystemd (the journal) and libxcb (asking an X display) are loaded only
# when needed, and SHA-256 is linked in: neither run maps any of them. Two
# runs wait for a line on standard input (a FIFO held open): the silent help
# with a display named, and an interactive hot-plug run on the terminal,
# parked after its update until its Close. Their maps are read while they wait.
! readelf -d "$program_file" | grep -Eq 'NEEDED.*(libQt6|libsystemd|libxcb|libnettle)'
check "the program needs no Qt, libsystemd, libxcb or nettle library" $?
mkfifo "$work/input"
while IFS='|' read -r label display scenario args; do
  exec {input}<>"$work/input"
  DISPLAY=$display ZQ_SIMULATE=$scenario "$program_file" $args <"$work/input" >"$work/waiting.txt" 2>&1 &
  pid=$!
  waiting=1
  for _ in $(seq 1 100); do
    [[ $(cat "/proc/$pid/wchan" 2>/dev/null) == *pipe_read ]] && { waiting=0; break; }
    sleep 0.05
  done
  check "$label: waits for its input" $waiting
  ! grep -Eq 'libQt6|libsystemd|libxcb' "/proc/$pid/maps"
  check "$label: no Qt, libsystemd or libxcb mapped" $?
  echo >&"$input"
  wait "$pid"
  check "$label: ends with status 0 on its line" $?
  exec {input}>&-
done <<EOF
silent help, a display named|:4242||/s /?
interactive hot-plug run, parked||$work/from-file.json|/a /f $work/image.bin
EOF

# Every result file the runs above wrote is valid against the schema.
written=("$results"/*.json "$work"/*-result.json)
check "result files written" $([[ ${#written[@]} -ge 25 ]]; echo $?)
python3 "$here/../support/validate_results.py" "$schema" "${written[@]}"
check "every result file valid against the schema" $?

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
