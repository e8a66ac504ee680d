#!/usr/bin/env bash
# Real-kernel runs: boots a small virtual machine from Debian's packages (the
# distribution kernel, busybox, udevd) and runs the program in it against
# emulated controllers that the guest's kernel enumerates for real: a uhid
# device and USB gadgets on dummy_hcd (HID class through usbhid and hidraw,
# vendor class through usbfs and libusb). Each case of vm/cases.txt runs the
# same scenario through the simulator on the host as well; the guest's exit
# status, the controller's final state and the settings journal must match
# the simulator's, and show what the case expects. A case may continue an
# earlier one: the same controller, still plugged in as that case left it,
# and the same settings journal.
#
# Usage: vm/run.sh
# Needs: qemu-system-x86, busybox-static, apt-get (scripts/test-vm.sh installs them).
# Environment: ZQ_VM_CASES="NAME ..." runs only those cases; ZQ_VM_KVM=off
# skips the KVM attempt; ZQ_VM_TIMEOUT (seconds, default 600) bounds the
# guest's run.
# Caches the kernel pieces under build/vm/cache; the latest run's files and
# the guest's console log are in build/vm/run. Ends with the line
# "N passed, N failed, N skipped"; the exit status is 1 when a case failed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vmroot=$root/build/vm
build=$vmroot/cmake
cache=$vmroot/cache
work=$vmroot/run
started=$SECONDS

passed=0
failed=0
skipped=0
pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
skip() { skipped=$((skipped + 1)); echo "SKIP: $*"; }
note() { echo "vm: $*"; }
finish() {
  note "took $((SECONDS - started)) s"
  echo "$passed passed, $failed failed, $skipped skipped"
  [[ $failed -eq 0 ]]
  exit
}
fatal() { fail "setup: $*"; finish; }

rm -rf "$work"
mkdir -p "$work/cases" "$work/sim" "$cache"

for tool in qemu-system-x86_64 busybox apt-get apt-cache dpkg-deb cmake ldd strip; do
  command -v "$tool" >/dev/null || fatal "$tool is missing (scripts/test-vm.sh installs what is needed)"
done

# ---- The program and the emulators ------------------------------------------
# A build of its own: the payload that the cases update to is embedded, as a
# product build embeds its payload, and the window is the terminal's (the
# desktop window plays no part in reaching controllers). Cases that give the
# program a payload file run a second program from the same build, which
# carries the placeholder (an embedded payload takes precedence over /f).
note "building"
configure() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_VM_TOOLS=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON "$@" >>"$work/build.log" 2>&1
}
configure || fatal "cmake configure failed: $work/build.log"
cmake --build "$build" -j2 --target zq_payload >>"$work/build.log" 2>&1 || fatal "build failed: $work/build.log"
tool=$build/tools/payload/zq_payload
# The payload file of the cases that give one (/f image.bin): another image,
# so that a program updating from its embedded payload instead cannot pass.
if ! "$tool" image --pages 8 --page-size 1024 --seed 7 --out "$work/image.bin" >/dev/null ||
  ! "$tool" write --image "$work/image.bin" --source 0x053F --target 0x053F --version 0x0106 \
    --out "$work/payload.bin" >/dev/null ||
  ! "$tool" image --pages 5 --page-size 1024 --seed 11 --out "$work/cases/image.bin" >/dev/null; then
  fatal "the payload tool failed"
fi
# Replaced only when it changed, so that an unchanged payload rebuilds nothing.
cmp -s "$work/payload.bin" "$vmroot/payload.bin" || cp "$work/payload.bin" "$vmroot/payload.bin"
configure -DZQ_EMBEDDED_PAYLOAD="$vmroot/payload.bin" || fatal "cmake configure failed: $work/build.log"
cmake --build "$build" -j2 --target zq_uefi_capsule zq_vm_placeholder_program zq_vm_uhid_controller \
  zq_vm_gadget_controller zq_vm_report_outcome >>"$work/build.log" 2>&1 || fatal "build failed: $work/build.log"
program=$build/src/platform/linux/zq_uefi_capsule
placeholder_program=$build/vm/placeholder/zq_uefi_capsule
outcome=$build/vm/zq_vm_report_outcome
emulators=("$build/vm/zq_vm_uhid_controller" "$build/vm/zq_vm_gadget_controller")

# ---- The kernel and udevd, from Debian's packages ---------------------------
resolve_packages() {
  kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
  kernel_version=${kernel_package#linux-image-}
  udev_version=$(apt-cache policy udev 2>/dev/null | awk '/Candidate:/ {print $2; exit}')
  [[ $udev_version == "(none)" ]] && udev_version=""
  kernel_dir=$cache/$kernel_package
  udev_dir=$cache/udev-${udev_version//[:~]/_}
}
resolve_packages
# Before downloading, make sure the package lists name what the mirror has.
if [[ -z $kernel_package || -z $udev_version || ! -f $kernel_dir/ready || ! -x $udev_dir/udevadm ]]; then
  apt-get update -qq >/dev/null 2>&1 || note "apt-get update failed; using the package lists as they are"
  resolve_packages
fi
[[ -n $kernel_package ]] || fatal "apt-cache cannot resolve linux-image-amd64"
[[ -n $udev_version ]] || fatal "apt-cache knows no udev package"

# The modules the cases need; their dependencies come from modules.dep.
wanted_modules=(uhid hid-generic usbhid dummy_hcd libcomposite usb_f_fs)

if [[ ! -f $kernel_dir/ready ]]; then
  note "fetching $kernel_package"
  rm -rf "$kernel_dir" "$cache/unpack"
  mkdir -p "$cache/unpack" "$kernel_dir/modules"
  (cd "$cache/unpack" && apt-get download "$kernel_package" >/dev/null 2>&1) || fatal "apt-get download $kernel_package failed"
  dpkg-deb -x "$cache/unpack/${kernel_package}"_*.deb "$cache/unpack/root" || fatal "cannot unpack $kernel_package"
  busybox depmod -b "$cache/unpack/root" "$kernel_version" || fatal "depmod failed"
  moddir=$cache/unpack/root/lib/modules/$kernel_version
  cp "$cache/unpack/root/boot/vmlinuz-$kernel_version" "$kernel_dir/vmlinuz"
  : >"$kernel_dir/modules.order"
  : >"$kernel_dir/modules.missing"
  for module in "${wanted_modules[@]}"; do
    # Built into the kernel: nothing to load.
    grep -qE "(^|/)${module}\.ko$" "$moddir/modules.builtin" && continue
    entry=$(grep -E "(^|/)${module}\.ko(\.xz)?:" "$moddir/modules.dep" | head -n 1)
    if [[ -z $entry ]]; then
      echo "$module" >>"$kernel_dir/modules.missing"
      continue
    fi
    # Dependencies are listed with the one to load first at the end.
    deps=$(echo "${entry#*:}" | tr ' ' '\n' | sed '/^$/d' | tac)
    for path in $deps "${entry%%:*}"; do
      grep -qxF "${path%.xz}" "$kernel_dir/modules.order" && continue
      mkdir -p "$kernel_dir/modules/$(dirname "$path")"
      if [[ $path == *.xz ]]; then
        busybox xz -dc "$moddir/$path" >"$kernel_dir/modules/${path%.xz}"
      else
        cp "$moddir/$path" "$kernel_dir/modules/$path"
      fi
      echo "${path%.xz}" >>"$kernel_dir/modules.order"
    done
  done
  rm -rf "$cache/unpack"
  touch "$kernel_dir/ready"
fi
if [[ ! -x $udev_dir/udevadm ]]; then
  note "fetching udev $udev_version"
  rm -rf "$udev_dir" "$cache/unpack"
  mkdir -p "$cache/unpack" "$udev_dir"
  (cd "$cache/unpack" && apt-get download "udev=$udev_version" >/dev/null 2>&1) || fatal "apt-get download udev failed"
  dpkg-deb -x "$cache/unpack"/udev_*.deb "$cache/unpack/root" || fatal "cannot unpack udev"
  cp "$cache/unpack/root/bin/udevadm" "$udev_dir/udevadm"
  rm -rf "$cache/unpack"
fi

missing_modules=$(tr '\n' ' ' <"$kernel_dir/modules.missing")
unusable_transport() {  # transport -> the reason it cannot run here, or nothing
  local needs=()
  case $1 in
    uhid | uhid+arrival) needs=(uhid hid-generic) ;;
    gadget-hid) needs=(dummy_hcd libcomposite usb_f_fs usbhid hid-generic) ;;
    gadget-vendor) needs=(dummy_hcd libcomposite usb_f_fs) ;;
  esac
  for module in "${needs[@]}"; do
    [[ " $missing_modules " == *" $module "* ]] && { echo "$kernel_package has no $module module"; return; }
  done
}

# ---- The cases, and what the simulator makes of them ------------------------
# The payload file a command line names (/f FILE, or /i FILE), or nothing.
payload_file_of() {
  local previous="" word
  for word in "$@"; do
    if [[ ${previous,,} == /[fi]* && $word != /* ]]; then
      echo "$word"
      return
    fi
    previous=$word
  done
}
# The settings journal in a state folder, as the guest reports it too:
# "journal=none" when there is no journal file, else its number of entries.
journal_field() {
  if [[ -f $1/settings-journal ]]; then
    echo "journal=$(grep -c '^port=' "$1/settings-journal")"
  else
    echo "journal=none"
  fi
}

declare -a case_names=()
declare -A case_expect=() case_transport=() case_simulated=() case_chain=() case_cycles=()
# The cycles a result file gives its controllers, in order ("1+2"), from its text on standard input.
result_cycles() { grep -o '"cycle": [0-9]*' | sed 's/.* //' | paste -sd+; }
: >"$work/cases.txt"
cp "$work/payload.bin" "$work/cases/payload.bin"
while read -r name transport user scenario after expect switches; do
  [[ -z $name || $name == \#* ]] && continue
  [[ -n ${ZQ_VM_CASES:-} && " $ZQ_VM_CASES " != *" $name "* ]] && continue
  reason=$(unusable_transport "$transport")
  if [[ -n $reason ]]; then
    skip "$name: $reason"
    continue
  fi
  # A case that continues another shares that one's controller state and
  # journal (their chain is named after the first case of the chain).
  chain=$name
  if [[ $after != - ]]; then
    if [[ -z ${case_chain[$after]:-} ]]; then
      skip "$name: continues $after, which does not run"
      continue
    fi
    chain=${case_chain[$after]}
  fi
  # shellcheck disable=SC2086
  payload_file=$(payload_file_of $switches)
  case_program=$program
  if [[ -n $payload_file ]]; then
    case_program=$placeholder_program
    [[ -f $work/cases/$payload_file ]] || { fail "$name: no payload file $payload_file in $work/cases"; continue; }
  fi
  cp "$root/vm/scenarios/$scenario.json" "$work/cases/$name.json"
  # shellcheck disable=SC2086
  (cd "$work/cases" && ZQ_SIMULATE="$work/cases/$name.json" ZQ_SIM_REPORT="$work/sim/$name.json" \
    ZQ_SIM_STATE="$work/sim/$chain.sim-state" ZQ_STATE_DIR="$work/sim/$chain.journal" \
    ZQ_RESULT="$work/sim/$name.result.json" "$case_program" $switches </dev/null >"$work/sim/$name.out" 2>&1)
  # In the guest a controller arrives when its emulator starts, not at a time of the scenario's.
  sed -i '/"arrivesAtMs"/d' "$work/cases/$name.json"
  reported=("$name")
  [[ $transport == uhid+arrival ]] && reported+=("$name+arrival")
  for index in "${!reported[@]}"; do
    simulated=$("$outcome" "$work/sim/$name.json" "$index" 2>&1) || { fail "$name: simulator: $simulated"; continue 2; }
    # "exit=N journal=J mode=...", as the guest reports it.
    simulated="${simulated%% *} $(journal_field "$work/sim/$chain.journal") ${simulated#* }"
    case_names+=("${reported[$index]}")
    case_expect[${reported[$index]}]=$expect
    case_transport[${reported[$index]}]=$transport
    case_simulated[${reported[$index]}]=$simulated
  done
  if [[ $transport == uhid+arrival ]]; then
    case_cycles[$name]=$(result_cycles <"$work/sim/$name.result.json")
    case_cycles[$name+arrival]=${case_cycles[$name]}
  fi
  case_chain[$name]=$chain
  echo "$name $transport $user $chain ${payload_file:--} $switches" >>"$work/cases.txt"
done <"$root/vm/cases.txt"
((${#case_names[@]})) || finish

# ---- The initramfs ----------------------------------------------------------
note "building the initramfs"
stage=$work/initramfs
mkdir -p "$stage"/{bin,sbin,dev,proc,sys,run,tmp,etc,lib/systemd,lib/modules,vm/bin,vm/placeholder}
cp "$(command -v busybox)" "$stage/bin/busybox"
ln -s busybox "$stage/bin/sh"
cp "$root/vm/guest/init.sh" "$stage/init"
chmod 755 "$stage/init"
cp -r "$kernel_dir/modules/." "$stage/lib/modules/"
cp "$kernel_dir/modules.order" "$stage/vm/modules.order"
cp "$udev_dir/udevadm" "$stage/bin/udevadm"
ln -s /bin/udevadm "$stage/lib/systemd/systemd-udevd"
cp "$program" "${emulators[@]}" "$stage/vm/bin/"
cp "$placeholder_program" "$stage/vm/placeholder/"
strip --strip-debug "$stage"/vm/bin/* "$stage"/vm/placeholder/*
cp -r "$work/cases" "$stage/vm/cases"
cp "$work/cases.txt" "$stage/vm/cases.txt"
# The unprivileged user of the permission case.
printf 'root:x:0:0:root:/:/bin/sh\nzq:x:1000:1000:zq:/tmp:/bin/sh\n' >"$stage/etc/passwd"
printf 'root:x:0:\nzq:x:1000:\n' >"$stage/etc/group"
chmod -R a+rX "$stage/vm"
# Shared libraries, at the paths the dynamic loader looks in.
for binary in "$stage/bin/udevadm" "$stage"/vm/bin/* "$stage"/vm/placeholder/*; do
  ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}'
done | sort -u | while read -r library; do
  mkdir -p "$stage$(dirname "$library")"
  cp -L "$library" "$stage$library"
done
(cd "$stage" && find . | busybox cpio -o -H newc >"$work/initramfs.cpio" 2>/dev/null) || fatal "cannot pack the initramfs"

# ---- Booting ----------------------------------------------------------------
console=$work/console.log
boot() {  # accelerator arguments...; runs the guest in the background, console to $console
  : >"$console"
  qemu-system-x86_64 -machine q35 -m 512 -smp 1 -nodefaults -no-reboot -display none -monitor none \
    -serial "file:$console" "$@" -kernel "$kernel_dir/vmlinuz" -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 rdinit=/init quiet loglevel=3 usbcore.autosuspend=-1 panic=-1" \
    </dev/null >>"$work/qemu.log" 2>&1 &
  qemu_pid=$!
}
wait_for_console() {  # pattern, seconds: true once the console shows it while the guest runs
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    grep -q "$1" "$console" 2>/dev/null && return 0
    kill -0 "$qemu_pid" 2>/dev/null || { grep -q "$1" "$console" 2>/dev/null; return; }
    sleep 1
  done
  return 1
}
stop_guest() { kill "$qemu_pid" 2>/dev/null; wait "$qemu_pid" 2>/dev/null; }

accelerator=tcg
# On some hosts a guest hangs under KVM: give it a short while to reach /init
# and otherwise fall back to software emulation (one CPU; more are slower).
if [[ ${ZQ_VM_KVM:-auto} != off && -r /dev/kvm && -w /dev/kvm && ! -f $cache/kvm-hangs ]]; then
  note "booting under KVM"
  boot -accel kvm -cpu host
  if wait_for_console ZQVM-BOOTED 15; then
    accelerator=kvm
  else
    stop_guest
    touch "$cache/kvm-hangs"
    note "the guest did not start under KVM; using TCG (remove $cache/kvm-hangs to try KVM again)"
  fi
fi
if [[ $accelerator == tcg ]]; then
  note "booting under TCG"
  boot -accel tcg -cpu max
fi
if ! wait_for_console ZQVM-DONE "${ZQ_VM_TIMEOUT:-600}"; then
  stop_guest
  tr -d '\r' <"$console" | tail -n 40
  fatal "the guest did not finish (console: $console)"
fi
wait "$qemu_pid" 2>/dev/null
note "guest ran under $accelerator: $(grep -c '^ZQVM-RESULT ' "$console") cases reported"
tr -d '\r' <"$console" >"$work/console.txt"
grep -E '^ZQVM(:|-TIME|-JOURNAL)' "$work/console.txt" | sed 's/^/  /'

# ---- Comparing --------------------------------------------------------------
for name in "${case_names[@]}"; do
  result=$(grep -m1 "^ZQVM-RESULT $name " "$work/console.txt")
  if [[ -z $result ]]; then
    fail "$name: no result from the guest"
    continue
  fi
  result=${result#"ZQVM-RESULT $name "}
  state=${result% transfers=*}
  transfers=${result##* transfers=}
  problems=()
  [[ $state == "${case_simulated[$name]}" ]] ||
    problems+=("guest and simulator differ:"$'\n'"    guest:     $state"$'\n'"    simulator: ${case_simulated[$name]}")
  # A hot-plug case: each controller in the cycle the simulator gave it.
  cycles=$(grep "^ZQVM-RESULTFILE ${name%+arrival}: " "$work/console.txt" | result_cycles)
  [[ $cycles == "${case_cycles[$name]:-}" ]] ||
    problems+=("the result file's cycles: guest ${cycles:-none}, simulator ${case_cycles[$name]:-none}")
  IFS=, read -r -a wanted <<<"${case_expect[$name]}"
  for want in "${wanted[@]}"; do
    case $want in
      hint)
        grep -q "^ZQVM-STDERR $name: No permission to open the touch controller at /dev/" "$work/console.txt" &&
          grep -q "^ZQVM-STDERR $name: .*or run as root\.$" "$work/console.txt" ||
          problems+=("no permission hint on standard error")
        ;;
      cycles=*)
        [[ "cycles=$cycles" == "$want" ]] || problems+=("expected $want, the result file gave cycles=${cycles:-none}")
        ;;
      transfers=*)
        [[ "transfers=$transfers" == "$want" ]] || problems+=("expected $want, the controller saw transfers=$transfers")
        ;;
      *)
        [[ " $state " == *" $want "* ]] || problems+=("expected $want in: $state")
        ;;
    esac
  done
  if ((${#problems[@]})); then
    fail "$name (${case_transport[$name]})"
    printf '    %s\n' "${problems[@]}"
    grep -E "^ZQVM-(STDERR|EMULATOR) $name: " "$work/console.txt" | tail -n 20 | sed 's/^/    /'
  else
    pass "$name (${case_transport[$name]}): $state"
  fi
done
finish
