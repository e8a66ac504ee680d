#!/bin/sh
# The virtual machine's /init: loads the USB and HID modules, starts udevd,
# then runs every case of /vm/cases.txt against its emulated controller and
# reports on the serial console, one "ZQVM-RESULT" line per case. Ends by
# powering the machine off.
#
# A case line: NAME TRANSPORT USER CHAIN FILE SWITCHES...
#   TRANSPORT  uhid | gadget-hid | gadget-vendor, or uhid+arrival: the
#              scenario's first controller over uhid from the start, its
#              second created once the program has parked after its first
#              cycle; the program (standard input a pipe) is closed with
#              Enter once it has parked again, and the second controller
#              reports as case NAME+arrival, and the result file
#              (ZQ_RESULT) comes out as ZQVM-RESULTFILE lines
#   USER       root, or user (the program runs unprivileged, uid 1000)
#   CHAIN      the cases of one chain share their controller, kept from one
#              case to the next in /tmp/CHAIN.sim-state, and the program's
#              settings journal, in /tmp/CHAIN.journal (ZQ_STATE_DIR)
#   FILE       the payload file the switches give the program, or "-": the
#              program that carries no payload takes it, and the controller
#              expects its image

/bin/busybox mkdir -p /usr/bin /usr/sbin /sbin
/bin/busybox --install -s
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
export LD_LIBRARY_PATH=/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /run /tmp /dev/pts
mount -t tmpfs tmpfs /run
mount -t tmpfs -o mode=1777 tmpfs /tmp
echo "ZQVM-BOOTED $(cut -d' ' -f1 /proc/uptime)"

say() { echo "ZQVM: $*"; }

while read -r module; do
  insmod "/lib/modules/$module" || say "module $module did not load"
done < /vm/modules.order
mount -t configfs configfs /sys/kernel/config

/lib/systemd/systemd-udevd --daemon --resolve-names=never 2>/tmp/udevd.log || say "udevd did not start"
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle --timeout=30 || say "udev did not settle"

# Waits up to $2 tenths of a second for command $1 to succeed.
wait_for() {
  tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    [ "$tries" -ge "$2" ] && return 1
    usleep 100000
  done
}

# Our emulated devices: hidraw nodes, and USB devices other than root hubs.
hidraw_present() {
  for node in /sys/class/hidraw/hidraw*; do
    [ -e "$node" ] && return 0
  done
  return 1
}
gadget_present() {
  for f in /sys/bus/usb/devices/*/idVendor; do
    [ -e "$f" ] && [ "$(cat "$f")" != "1d6b" ] && return 0
  done
  return 1
}
nothing_present() { ! hidraw_present && ! gadget_present; }

# "journal=none" when state folder $1 holds no journal, else its number of entries.
journal_field() {
  if [ -f "$1/settings-journal" ]; then
    echo "journal=$(grep -c '^port=' "$1/settings-journal")"
  else
    echo "journal=none"
  fi
}

# What case $1 left on the console: its program's output, its emulator's
# log, the settings journal in folder $2.
print_case_output() {
  sed "s/^/ZQVM-STDOUT $1: /" "/tmp/$1.out"
  sed "s/^/ZQVM-STDERR $1: /" "/tmp/$1.err"
  sed "s/^/ZQVM-EMULATOR $1: /" "/tmp/$1.emulator"
  [ -f "$2/settings-journal" ] && sed "s/^/ZQVM-JOURNAL $1: /" "$2/settings-journal"
}

# The result of controller $1 (its state in /tmp/$1.state): the program's
# exit status $2, the journal in folder $3.
print_result() {
  echo "ZQVM-RESULT $1 exit=$2 $(journal_field "$3") $(cat "/tmp/$1.state" 2>/dev/null || echo 'state=missing')"
}

# After case $1: its controllers gone and udev idle again.
await_unplugged() {
  wait_for nothing_present 100 || say "$1: the emulated controller did not leave"
  udevadm settle --timeout=30
}

run_case() {
  name=$1 transport=$2 user=$3 chain=$4 file=$5
  shift 5
  program=/vm/bin/zq_uefi_capsule
  image=""
  if [ "$file" != "-" ]; then
    program=/vm/placeholder/zq_uefi_capsule
    image="--image /vm/cases/$file"
  fi
  journal=/tmp/$chain.journal
  case "$transport" in
    uhid) emulator="/vm/bin/zq_vm_uhid_controller"; present=hidraw_present ;;
    gadget-hid) emulator="/vm/bin/zq_vm_gadget_controller --class hid"; present=hidraw_present ;;
    gadget-vendor) emulator="/vm/bin/zq_vm_gadget_controller --class vendor"; present=gadget_present ;;
    *) say "$name: unknown transport $transport"; return ;;
  esac
  say "$name: starting ($transport)"
  # shellcheck disable=SC2086
  $emulator --scenario "/vm/cases/$name.json" --state "/tmp/$name.state" --sim-state "/tmp/$chain.sim-state" \
    $image </dev/null 2>"/tmp/$name.emulator" &
  pid=$!
  if ! wait_for $present 300; then
    say "$name: the emulated controller did not appear"
  fi
  udevadm settle --timeout=30
  started=$(cut -d' ' -f1 /proc/uptime)
  limit=240  # seconds; a run that takes longer is stopped (exit status 143)
  if [ "$user" = "user" ]; then
    # su as root asks no password; the user has no group that owns a device.
    su -s /bin/sh zq -c "cd /vm/cases && ZQ_STATE_DIR=$journal timeout $limit $program $* </dev/null >/tmp/$name.out 2>/tmp/$name.err"
  else
    (cd /vm/cases && ZQ_STATE_DIR=$journal timeout $limit $program "$@" </dev/null >"/tmp/$name.out" 2>"/tmp/$name.err")
  fi
  status=$?
  ended=$(cut -d' ' -f1 /proc/uptime)
  kill -TERM "$pid"
  wait "$pid"
  print_case_output "$name" "$journal"
  print_result "$name" "$status" "$journal"
  echo "ZQVM-TIME $name program ran from ${started}s to ${ended}s"
  await_unplugged "$name"
}

# Lines of the program's output that say it has parked, in file $1.
parked_count() {
  grep -c "^Download complete, presss 'Close' to end this program or plug in another controller to update\.$" "$1" 2>/dev/null
}

# A hot-plug case: the program parks after the first controller, the second
# is plugged in then, and the program is closed once it parked again.
run_arrival_case() {
  name=$1 chain=$3
  shift 5
  program=/vm/bin/zq_uefi_capsule
  journal=/tmp/$chain.journal
  say "$name: starting (uhid, a second controller plugged in while parked)"
  /vm/bin/zq_vm_uhid_controller --scenario "/vm/cases/$name.json" --controller 0 --state "/tmp/$name.state" \
    --sim-state "/tmp/$chain.sim-state" </dev/null 2>"/tmp/$name.emulator" &
  first=$!
  wait_for hidraw_present 300 || say "$name: the first controller did not appear"
  udevadm settle --timeout=30
  mkfifo "/tmp/$name.input"
  exec 3<>"/tmp/$name.input"
  started=$(cut -d' ' -f1 /proc/uptime)
  (cd /vm/cases && ZQ_STATE_DIR=$journal ZQ_RESULT="/tmp/$name.result.json" timeout 300 $program "$@" \
    <"/tmp/$name.input" >"/tmp/$name.out" 2>"/tmp/$name.err") &
  program_pid=$!
  second=""
  # shellcheck disable=SC2016 # the conditions are expanded by wait_for's eval
  if wait_for '[ "$(parked_count "/tmp/$name.out")" -ge 1 ]' 2400; then
    /vm/bin/zq_vm_uhid_controller --scenario "/vm/cases/$name.json" --controller 1 \
      --state "/tmp/$name+arrival.state" --sim-state "/tmp/$chain+arrival.sim-state" \
      </dev/null 2>"/tmp/$name+arrival.emulator" &
    second=$!
    # shellcheck disable=SC2016
    wait_for '[ "$(parked_count "/tmp/$name.out")" -ge 2 ]' 2400 || say "$name: no second park"
  else
    say "$name: the program did not park"
  fi
  echo >&3  # the user's Close
  wait "$program_pid"
  status=$?
  exec 3>&-
  ended=$(cut -d' ' -f1 /proc/uptime)
  kill -TERM "$first" $second
  wait "$first" $second
  print_case_output "$name" "$journal"
  sed "s/^/ZQVM-EMULATOR $name+arrival: /" "/tmp/$name+arrival.emulator" 2>/dev/null
  sed "s/^/ZQVM-RESULTFILE $name: /" "/tmp/$name.result.json" 2>/dev/null
  print_result "$name" "$status" "$journal"
  print_result "$name+arrival" "$status" "$journal"
  echo "ZQVM-TIME $name program ran from ${started}s to ${ended}s"
  await_unplugged "$name"
}

while read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  # shellcheck disable=SC2086
  case "$line" in
    *' uhid+arrival '*) run_arrival_case $line ;;
    *) run_case $line ;;
  esac
done < /vm/cases.txt

echo "ZQVM-DONE"
poweroff -f
