#!/usr/bin/env bash
# Black-box checks of the Windows program under Wine: its resources and
# imports, the silent information switches with their console text, exit
# statuses in full, the no-payload and no-controller paths, and simulated
# updates through the real dialog and message pump, whose reports must equal
# the Linux program's for the same scenario. Under Xvfb the dialog and a
# message box are shown for real, photographed and closed with keys.
#
# Usage: program_test.sh PROGRAM.exe PROBE.exe LINUX_PROGRAM PAYLOAD_TOOL VERSION ARTEFACT_DIR
# (PROBE.exe waits until a window shows a text: zq_win32_probe.)
# Needs: WINEPREFIX set up with the null graphics driver, wine, tmux, xvfb-run,
# xdotool, ImageMagick's import and MinGW-w64's windres and objdump.
set -uo pipefail
exe=$(realpath "$1")
probe=$(realpath "$2")
linux=$(realpath "$3")
tool=$(realpath "$4")
version=$5
artefacts=$(realpath -m "$6")
here=$(cd "$(dirname "$0")" && pwd)
schema="$here/../../../docs/result.schema.json"
schema_check="$here/../../support/validate_results.py"

work=$(mktemp -d)
tmux_socket="zq-win-$$"
cleanup() {
  tmux -L "$tmux_socket" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$artefacts"
failures=0
passes=0

check() {  # name, condition (0 = pass)
  if [[ $2 -eq 0 ]]; then passes=$((passes + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

# Polls a command until it succeeds; false after `seconds`.
wait_for() {  # seconds, command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.2
  done
}

cp "$exe" "$work/ZQ_UEFI_Capsule.exe"
cp "$probe" "$work/probe.exe"
cd "$work"

# ---- The file itself: resources listed by windres, system DLLs only.
resources=$(x86_64-w64-mingw32-windres -i ZQ_UEFI_Capsule.exe -O rc 2>&1)
grep -q 'Type: "FIRMWARE"' <<<"$resources" && grep -A2 'Type: "FIRMWARE"' <<<"$resources" | grep -q 'Name: 129'
check "FIRMWARE resource 129" $?
for dialog in 100 102; do
  grep -q "Name: $dialog\." <<<"$resources"; check "dialog template $dialog" $?
done
grep -q 'CAPTION "Ombrix Firmware Loader"' <<<"$resources"; check "main dialog caption" $?
grep -q '"msctls_progress32"\|"MSCTLS_PROGRESS32"' <<<"$resources"; check "progress bar control" $?
grep -A3 'Type: group icon' <<<"$resources" | grep -q 'Name: 128\.'; check "icon 128" $?
grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resources"; check "ProductVersion $version" $?
grep -q '133, "No firmware payload or file specified."' <<<"$resources"; check "string table" $?
imports=$(x86_64-w64-mingw32-objdump -p ZQ_UEFI_Capsule.exe | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z')
foreign=$(grep -v -x -E 'KERNEL32.DLL|USER32.DLL|GDI32.DLL|COMCTL32.DLL|COMDLG32.DLL|HID.DLL|SETUPAPI.DLL|CFGMGR32.DLL|BCRYPT.DLL|MSVCRT.DLL|ADVAPI32.DLL|SHELL32.DLL' <<<"$imports")
check "imports only system DLLs (${foreign//$'\n'/ })" $([[ -n "$imports" && -z "$foreign" ]]; echo $?)

# ---- Silent information switches: the console of the program's own shows
# up in a terminal; the text is compared as the terminal shows it (tabs as
# spaces), then a key ends the run.
help=$'Proper command line format is:\n\n/f Filename\tUse payload file\n/? /h\t\tShow this help text\n/i\t\tIgnore ProductId / Revision\n\t\t\t(forced download)\n/p\t\tShow Payload Information\n/s\t\tSilent Mode\n\t\t\t(no user interface, revision ignored)\n/v\t\tShow Software Version\n/m /x\t\tShow Exit Status Message Codes\n/a\t\tAuto Detect Hot Plugged Controllers\n\t\t\t(ignored in silent mode)\n\n\n'
codes=$'Status Codes\n\n1000    Error could not find controller.\n1001    Error controller access.\n\n1002    Error controller command Get ID.\n1003    Error controller command Write Page.\n1004    Error controller command Set Page.\n1005    Error controller command Get Status.\n1006    Error allocating memory.\n\n1007    Error controller command Write Block.\n1008    Error controller command Read Block.\n1009    Error controller command Restore Defaults.\n1012    Error internal error.\n\n'
versionText="ProductVersion $version"$'\n\n'
payloadInfo=$'Source Product ID = 0xffff, Target Product ID = 0xffff, Version = ffff\n\n'
pressAnyKey=$'Press any key to exit\n'

# A screen as the terminal shows it: tabs expanded, no trailing blanks or blank lines.
screen_of() { expand | sed -e 's/[[:space:]]*$//' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}'; }

tmux -L "$tmux_socket" -f /dev/null new-session -d -s idle -x 200 -y 120 "sleep 600"
console_run() {  # name, expected text, switches...
  local name=$1 expected=$2
  shift 2
  local status_file="$work/$name.status"
  tmux -L "$tmux_socket" new-window -d -n "$name" \
    "cd '$work' && wine ZQ_UEFI_Capsule.exe $* ; echo \$? > '$status_file'; sleep 600"
  local screen=""
  shown() { screen=$(tmux -L "$tmux_socket" capture-pane -p -t "idle:$name"); [[ "$screen" == *"Press any key to exit"* ]]; }
  wait_for 30 shown
  check "$name: the console shows the key prompt" $?
  # It waits for the key.
  check "$name: waits for a key" $([[ ! -e "$status_file" ]]; echo $?)
  local actual wanted
  actual=$(screen_of <<<"$screen")
  wanted=$(printf '%s' "$expected$pressAnyKey" | screen_of)
  check "$name: console text" $([[ "$actual" == "$wanted" ]]; echo $?)
  [[ "$actual" == "$wanted" ]] || diff <(echo "$wanted") <(echo "$actual") | head -20
  tmux -L "$tmux_socket" send-keys -t "idle:$name" x
  wait_for 30 test -s "$status_file"
  check "$name: ends after the key with status 0" $([[ "$(cat "$status_file" 2>/dev/null)" == "0" ]]; echo $?)
  tmux -L "$tmux_socket" kill-window -t "idle:$name"
}
console_run help "$help" /s /?
console_run version "$versionText" /s /v
console_run codes "$codes" /s /m
console_run payload "$payloadInfo" /s /p
console_run all "$help$versionText$codes$payloadInfo" /S /x /payload /h /version

# ---- No payload and no file named: one line on standard output, status 0.
out=$(timeout 60 wine ZQ_UEFI_Capsule.exe /s </dev/null | tr -d '\r'); status=$?  # pipefail: the program's status
check "no payload line" $([[ "$out" == "No payload in executable or payload file name specified." ]]; echo $?)
check "no payload status 0" "$status"

# ---- Full exit statuses: a batch file run by cmd echoes %errorlevel%.
printf '@echo off\r\nZQ_UEFI_Capsule.exe %%*\r\necho STATUS=%%errorlevel%%\r\n' >status.bat
full_status() { timeout 60 wine cmd /c status.bat "$@" </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^STATUS=//p'; }

# A named payload file that can't be loaded: the file and the reason on
# standard error, 1009 in full (241 to the shell). The system's words for a
# missing file are Windows' own, so only their presence is checked there.
mkdir -p folder
: >empty.bin
for load in "missing.bin|?*" "folder|it is not a regular file" "empty.bin|the file is empty"; do
  name=${load%%|*} reason=${load#*|}
  err=$(timeout 60 wine ZQ_UEFI_Capsule.exe /s /f "$name" 2>&1 >/dev/null </dev/null); status=$?
  err=${err//$'\r'/}
  check "$name: the shell sees 241" $([[ $status -eq 241 ]]; echo $?)
  # shellcheck disable=SC2053  # the reason may be a pattern
  check "$name: the file and the reason on standard error" \
    $([[ "$err" == "cannot load the payload file \"$name\": "$reason ]]; echo $?)
done
check "missing file: 1009 in full" $([[ "$(full_status /s /f missing.bin)" == "1009" ]]; echo $?)

"$tool" image --pages 8 --page-size 1024 --seed 3 --out image.bin >/dev/null
"$tool" write --image image.bin --source 0x053F --target 0x053F --version 0x0106 --out payload.bin >/dev/null

# No controller on this machine (Wine's own HID interfaces are not ours).
check "no controller: 1000 in full" $([[ "$(full_status /s /f payload.bin)" == "1000" ]]; echo $?)
timeout 60 wine ZQ_UEFI_Capsule.exe /s /f payload.bin </dev/null >/dev/null 2>&1
check "no controller: the shell sees 232" $([[ $? -eq 232 ]]; echo $?)

# ---- Simulated runs through the real dialog, against the Linux program.
controller() {  # name, extra fields
  echo '{"name":"'"$1"'","route":"hid","productId":"0x053F","firmwareVersion":"0x0105","pageSize":1024,"block1":"0102030405060708090a0b0c0d0e0f101112131415161718191a","block5":"a1b2c3d4"'"${2:-}"'}'
}
scenario() {  # controllers, extra top-level fields
  echo '{"resource":"payload.bin","trace":true,"answers":{"confirm":["yes"]},"controllers":['"$1"']'"${2:-}"'}'
}
simulated() {  # name, expected status, scenario json, switches...
  local name=$1 expected=$2 json=$3
  shift 3
  echo "$json" >"$name.json"
  local full
  full=$(ZQ_SIMULATE="$name.json" ZQ_SIM_REPORT="$name-win.json" ZQ_RESULT="$name-win-result.json" full_status "$@")
  check "$name: status $expected in full" $([[ "$full" == "$expected" ]]; echo $?)
  ZQ_SIMULATE="$name.json" ZQ_SIM_REPORT="$name-linux.json" ZQ_RESULT="$name-linux-result.json" DISPLAY= \
    timeout 60 "$linux" "$@" </dev/null >/dev/null 2>&1
  check "$name: report as the Linux program's" $(cmp -s "$name-win.json" "$name-linux.json"; echo $?)
  check "$name: result file as the Linux program's" $(cmp -s "$name-win-result.json" "$name-linux-result.json"; echo $?)
  grep -q "\"exitStatus\": $expected," "$name-win.json"; check "$name: report status" $?
}
simulated typical 0 "$(scenario "$(controller A)")"
simulated typical-silent 0 "$(scenario "$(controller A)")" /s
simulated same-version-asked 0 "$(scenario "$(controller A ',"firmwareVersion":"0x0106"')")"
simulated auto-detect 0 "$(scenario "$(controller A)")" /a
simulated driver-routes 0 "$(scenario "$(controller A ',"route":"driver-hid"'),$(controller B ',"route":"driver-vendor","pageSize":64')" ',"driver":true')"
simulated no-controller 1000 "$(scenario "")"
simulated access 1001 "$(scenario "$(controller A ',"faults":[{"command":"Open","occurrence":2,"times":100}]')")"
simulated get-id 1002 "$(scenario "$(controller A ',"faults":[{"command":"GetId","occurrence":1,"times":100}]')")"
simulated write-page 1003 "$(scenario "$(controller A ',"faults":[{"command":"WritePage","occurrence":5}]')")"
simulated set-page 1004 "$(scenario "$(controller A ',"faults":[{"command":"SetPage","occurrence":2}]')")"
simulated get-status 1005 "$(scenario "$(controller A ',"faults":[{"command":"GetStatus","occurrence":1,"times":100}]')")"
simulated version-mismatch 1009 "$(scenario "$(controller A ',"updated":{"firmwareVersion":"0x0105"}')")"

# Hot-plug: B, plugged in a minute after the parked dialog's update, arrives
# through the dialog window's device notification and is updated by a
# second cycle; then the scenario closes the parked dialog. Status, report
# and result file as the Linux program's: the report with both cycles, B's
# arrival and the Close; the result file with each controller's cycle. The
# run's status is the first failure of any cycle.
hot_plug() {  # extra fields of B
  echo '{"resource":"payload.bin","trace":true,"answers":{"confirm":[],"closeWhenParked":true},"controllers":['"$(controller A),$(controller B ',"arrivesAtMs":60000'"${1:-}")"']}'
}
json_of() { python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"; }
simulated hot-plug 0 "$(hot_plug)" /a
check "hot-plug: a cycle event per cycle" \
  $([[ $(json_of hot-plug-win.json "[e['cycle'] for e in d['events'] if 'cycle' in e]") == "[1, 2]" ]]; echo $?)
check "hot-plug: B's arrival between the cycles, the Close last" \
  $([[ $(json_of hot-plug-win.json "[next(iter(e)) for e in d['events'] if {'cycle', 'arrival', 'close'} & e.keys()]") == "['cycle', 'arrival', 'cycle', 'close']" ]]; echo $?)
check "hot-plug: B updated" \
  $([[ $(json_of hot-plug-win.json "[c['firmwareVersion'] for c in d['controllers']]") == "['0x0106', '0x0106']" ]]; echo $?)
check "hot-plug: the result file's controllers with their cycle" \
  $([[ $(json_of hot-plug-win-result.json "[(c['port'], c['cycle']) for c in d['controllers']]") == "[('sim-1-1', 1), ('sim-1-2', 2)]" ]]; echo $?)
simulated hot-plug-second-fails 1003 "$(hot_plug ',"faults":[{"command":"WritePage","occurrence":1,"times":1000}]')" /a
check "hot-plug, second cycle fails: both cycles in the result file" \
  $([[ $(json_of hot-plug-second-fails-win-result.json "[c['cycle'] for c in d['controllers']]") == "[1, 2]" ]]; echo $?)

# The check through ZQ_RESULT: the plan, with nothing written.
simulated check 0 "$(scenario "$(controller A)")" /c
check "check: update through the bootloader" \
  $(grep -q '"action": "update through the bootloader"' check-win-result.json && grep -q '"pagesProgrammed": 0' check-win.json; echo $?)
# The result files of early ends: no payload, no controller.
ZQ_RESULT=no-payload-result.json timeout 60 wine ZQ_UEFI_Capsule.exe /s </dev/null >/dev/null 2>&1
grep -q '"payload": null' no-payload-result.json; check "no payload: result file" $?
ZQ_RESULT=no-controller-result.json timeout 60 wine ZQ_UEFI_Capsule.exe /s /f payload.bin </dev/null >/dev/null 2>&1
grep -q '"exitStatus": 1000' no-controller-result.json; check "no controller: result file" $?
# Every result file the Windows program wrote is valid against the schema.
python3 "$schema_check" "$schema" *-win-result.json no-payload-result.json no-controller-result.json
check "result files valid against the schema" $?

# A scenario that cannot be read: one line on standard error, status 2.
echo '{ "controllers": [ { "firmwareVersion": "0x0105" } ] }' >bad.json
err=$(ZQ_SIMULATE=bad.json timeout 60 wine ZQ_UEFI_Capsule.exe /s 2>&1 >/dev/null </dev/null); status=$?
check "bad scenario status 2" $([[ $status -eq 2 ]]; echo $?)
check "bad scenario one line" $([[ $(printf '%s\n' "$err" | wc -l) -eq 1 && "$err" == *bad.json*productId* ]]; echo $?)

# ---- The windows for real, under Xvfb: Wine's X11 driver, drawing its own frames.
wineserver -k
wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w
cat >shown.sh <<'SHOWN'
#!/usr/bin/env bash
# Runs inside xvfb-run: photographs the windows and closes them with keys.
set -u
artefacts=$1
window_of() { timeout 30 xdotool search --sync --name "$1" 2>/dev/null | head -1; }

# The parked dialog of a simulated auto-detect run, waiting for its user.
echo '{"resource":"payload.bin","controllers":[{"name":"A","productId":"0x053F","firmwareVersion":"0x0105"}]}' >parked.json
ZQ_SIMULATE=parked.json ZQ_SIM_REPORT=parked-win.json wine ZQ_UEFI_Capsule.exe /a </dev/null &
pid=$!
id=$(window_of '^Ombrix Firmware Loader$')
[[ -n "$id" ]] && echo "dialog shown"
wine probe.exe "Ombrix Firmware Loader" 1000 \
  "Download complete, presss 'Close' to end this program or plug in another controller to update." 30 &&
  echo "dialog parked"
kill -0 $pid 2>/dev/null && echo "dialog waits"
import -window root "$artefacts/dialog-parked.png"
xdotool key Escape
wait $pid
echo "dialog status $?"

# The interactive run with no controller: its message box, answered with Enter.
wine ZQ_UEFI_Capsule.exe /f payload.bin </dev/null &
pid=$!
id=$(window_of '^Finding Ombrix Touch Device$')
wine probe.exe "Finding Ombrix Touch Device" 65535 "Error - Unable to find controller." 30 && echo "box shown"
import -window root "$artefacts/no-controller-box.png"
xdotool key Return
wait $pid
echo "box status $?"
SHOWN
chmod +x shown.sh
shown=$(timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" ./shown.sh "$artefacts" 2>/dev/null)
for line in "dialog shown" "dialog parked" "dialog waits" "dialog status 0" "box shown" "box status 232"; do
  grep -qx "$line" <<<"$shown"; check "under Xvfb: $line" $?
done
ZQ_SIMULATE=parked.json ZQ_SIM_REPORT=parked-linux.json DISPLAY= timeout 60 "$linux" /a </dev/null >/dev/null 2>&1
check "parked dialog closed by the user: report as the Linux program's" $(cmp -s parked-win.json parked-linux.json; echo $?)
grep -q '"close": true' parked-win.json; check "parked dialog: the user's close is in the report" $?
for picture in dialog-parked.png no-controller-box.png; do
  check "artefact $picture" $([[ -s "$artefacts/$picture" ]]; echo $?)
done
wineserver -k

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
