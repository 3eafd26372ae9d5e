#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Boots Debian's kernel under QEMU with an initramfs of busybox, qzcheck and the
# parallel-port drivers, runs the checks of tests/vm/init against QEMU's
# emulated printer port at 0x378 and reads their results from the console.
# Then, once for each box of BOXES, qzbox serves the simulated box and QEMU's
# port at 0x378 passes through to it: the guest runs the self-test through
# its kernel's ppdev and through direct I/O, and the host holds each run's
# verdict against the built-in box's and its port trace against QEMU's own
# record of the port's accesses.
#   tests/vm/run.sh QZCHECK-BINARY   (qzbox and port_access_bench beside it)
# Works in build-vm/, where the downloaded kernel stays for the next run.
# QZ_VM_KVM=0 boots under software emulation even where /dev/kvm is usable; a
# KVM that does not start the guest is noted in build-vm/kvm-hangs and not tried again.
# QZ_VM_PIN=0 leaves QEMU and qzbox free to run on any CPU (see pin_cpu).
set -euo pipefail
cd "$(dirname "$0")/../.."

QZCHECK=${1:?usage: tests/vm/run.sh QZCHECK-BINARY}
QZBOX=$(dirname "$QZCHECK")/qzbox
BENCH=$(dirname "$QZCHECK")/port_access_bench
OUT=build-vm
MODULES=(parport parport_pc ppdev lp)
# Every check the guest reports on. The guest skips a check whose option the
# binary lacks; that counts as a failure here, as every option is in the program.
CHECKS=(list-ports ppdev-screen self-test ppdev-second lp-busy lp-busy-list direct-screen direct-no-ecr direct-second direct-address)
# The boxes qzbox serves, one boot each, by the simulator's options: a healthy
# one and a fault caught by each kind of step, the slow capacitor and the slow
# VOP switch among them, which act on the box's own clock.
BOXES=(healthy stuck-low=17 cap-slow=30 gnd-dead=20 vcp-dead=12 vhh-dead=3 vhhenc-dead=30 vop-slow=5 vopx-dead=7 osc-dead=2)
BOOT_TIMEOUT=240
KVM_START=20
GUEST_START='qzcheck VM test on Linux'
GUEST_END='qzcheck VM test done'

say() { echo "test-vm: $*" >&2; }
die() {
  say "$*"
  exit 1
}

install_missing() {
  local missing=()
  command -v qemu-system-x86_64 >/dev/null || missing+=(qemu-system-x86)
  dpkg-query -W -f='${Status}' busybox-static 2>/dev/null | grep -q 'ok installed' || missing+=(busybox-static)
  command -v cpio >/dev/null || missing+=(cpio)
  command -v fusermount3 >/dev/null || missing+=(fuse3)
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    die "missing packages: ${missing[*]}; install them with: sudo apt-get install ${missing[*]}"
  fi
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# apt-get download into the current folder; retries once after refreshing the package lists.
download() {
  apt-get download "$@" 2> >(grep -v 'Download is performed unsandboxed' >&2) && return 0
  apt-get update -qq
  apt-get download "$@" 2> >(grep -v 'Download is performed unsandboxed' >&2)
}

# Unpacks linux-image-amd64's kernel into $OUT/kernel (once) and sets KVER and KDIR.
fetch_kernel() {
  KDIR=$OUT/kernel
  if [ ! -f "$KDIR/ready" ]; then
    rm -rf "$KDIR" "$OUT/debs"
    mkdir -p "$OUT/debs"
    say "fetching linux-image-amd64"
    local image
    (cd "$OUT/debs" && download linux-image-amd64)
    # Depends: linux-image-6.1.0-NN-amd64 (= VERSION)
    image=$(dpkg-deb -f "$OUT"/debs/linux-image-amd64_*.deb Depends | sed 's/[ ,(].*//')
    [ -n "$image" ] || die "linux-image-amd64 names no kernel package"
    (cd "$OUT/debs" && download "$image")
    mkdir -p "$KDIR"
    dpkg-deb -x "$OUT"/debs/"$image"_*.deb "$KDIR"
    rm -rf "$OUT/debs"
    KVER=$(ls "$KDIR/lib/modules")
    # The package leaves modules.dep to the install step; busybox's depmod makes it here.
    [ -f "$KDIR/lib/modules/$KVER/modules.dep" ] || busybox depmod -b "$KDIR" "$KVER"
    touch "$KDIR/ready"
  fi
  KVER=$(ls "$KDIR/lib/modules")
  [ -f "$KDIR/boot/vmlinuz-$KVER" ] || die "no kernel image in $KDIR"
}

# Copies module $1 and, first, the modules it needs into the initramfs, uncompressed,
# and notes its dependencies in modules/deps for the guest's loader.
add_module() {
  local name=$1 moddir=$KDIR/lib/modules/$KVER line path deps dep base
  [ -f "$ROOT/modules/$name.ko" ] && return 0
  line=$(grep -E "(^|/)${name}\.ko(\.[a-z]+)?:" "$moddir/modules.dep" | head -n 1) || die "module $name not in modules.dep"
  path=${line%%:*}
  deps=()
  for dep in ${line#*:}; do
    base=${dep##*/}
    base=${base%%.ko*}
    add_module "$base"
    deps+=("$base")
  done
  case "$path" in
    *.ko) cp "$moddir/$path" "$ROOT/modules/$name.ko" ;;
    *.ko.xz) xz -dc "$moddir/$path" >"$ROOT/modules/$name.ko" ;;
    *.ko.gz) gzip -dc "$moddir/$path" >"$ROOT/modules/$name.ko" ;;
    *.ko.zst) zstd -qdc "$moddir/$path" >"$ROOT/modules/$name.ko" ;;
    *) die "module $path has an unknown compression" ;;
  esac
  # modules.dep lists the module loaded last first; the guest loads them from the end.
  echo "$name: $(printf '%s\n' "${deps[@]}" | tac | tr '\n' ' ')" >>"$ROOT/modules/deps"
}

make_initramfs() {
  ROOT=$OUT/root
  rm -rf "$ROOT"
  mkdir -p "$ROOT"/{bin,dev,proc,sys,tmp,modules}
  cp /bin/busybox "$ROOT/bin/busybox"
  cp "$QZCHECK" "$ROOT/bin/qzcheck"
  cp "$BENCH" "$ROOT/bin/port_access_bench"
  install -m 755 tests/vm/init "$ROOT/init"
  local lib
  for lib in $( (ldd "$QZCHECK" && ldd "$BENCH") | grep -o '/[^ ]*' | sort -u); do
    mkdir -p "$ROOT$(dirname "$lib")"
    cp -L "$lib" "$ROOT$lib"
  done
  : >"$ROOT/modules/deps"
  local m
  for m in "${MODULES[@]}"; do add_module "$m"; done
  (cd "$ROOT" && find . | cpio -o -H newc --quiet) | gzip -1 >"$OUT/initrd"
}

# Runs the VM with the accelerator options given, the printer port of
# PORT_ARGS and the kernel options of APPEND, under the command prefix of PIN
# (none, or taskset); the console goes to $OUT/console.log. Under KVM it gives
# up when the guest's /init has not started within KVM_START seconds, as a
# nested or restricted KVM can hang early in the kernel's boot; the status is then 125.
run_vm() {
  local rc=0 pid i
  rm -f "$OUT/console.raw" "$OUT/console.log"
  timeout "$BOOT_TIMEOUT" "${PIN[@]}" qemu-system-x86_64 "$@" -nographic -no-reboot -m 512M \
    -kernel "$KDIR/boot/vmlinuz-$KVER" -initrd "$OUT/initrd" \
    -append "console=ttyS0 panic=-1 quiet $APPEND" \
    "${PORT_ARGS[@]}" </dev/null >"$OUT/console.raw" 2>&1 &
  pid=$!
  if [ "${1:-}" = -enable-kvm ]; then
    for ((i = 0; i < KVM_START * 10; i++)); do
      grep -q "$GUEST_START" "$OUT/console.raw" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if ! grep -q "$GUEST_START" "$OUT/console.raw"; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" || true
      return 125
    fi
  fi
  wait "$pid" || rc=$?
  # Without carriage returns and the firmware's terminal resets and escapes.
  tr -d '\r' <"$OUT/console.raw" | sed 's/\x1bc//g; s/\x1b\[[0-9;?]*[A-Za-z]//g' >"$OUT/console.log"
  return "$rc"
}

# boot WHAT NAME: one boot (WHAT says what it is, NAME names its check of the
# guest's end); sets ACCEL.
boot() {
  local rc=0 kvm=0
  if [ "${QZ_VM_KVM:-1}" != 0 ] && [ ! -e "$OUT/kvm-hangs" ] && (exec 3<>/dev/kvm) 2>/dev/null; then kvm=1; fi
  if [ "$kvm" = 1 ]; then
    say "booting Linux $KVER under KVM: $1"
    ACCEL=KVM
    run_vm -enable-kvm -cpu host || rc=$?
    if [ "$rc" = 125 ]; then
      say "the guest did not start within ${KVM_START}s under KVM; booting again under software emulation"
      touch "$OUT/kvm-hangs"
      kvm=0
      rc=0
    fi
  fi
  if [ "$kvm" = 0 ]; then
    say "booting Linux $KVER under software emulation: $1"
    ACCEL="software emulation"
    run_vm || rc=$?
  fi
  # The guest's own lines; the firmware's come before them.
  if grep -q "$GUEST_START" "$OUT/console.log"; then
    sed -n "/$GUEST_START/,\$p" "$OUT/console.log"
  else
    tail -n 40 "$OUT/console.log"
  fi
  [ "$rc" -eq 0 ] || say "qemu ended with status $rc$([ "$rc" -eq 124 ] && echo ": timed out after ${BOOT_TIMEOUT}s")"
  # A guest that did not reach its end or power off is a failure of its own.
  if ! grep -q "$GUEST_END" "$OUT/console.log" || [ "$rc" -ne 0 ]; then
    result FAIL "boot-$2" "the guest did not finish its checks and power off"
  fi
}

PASSED=0
FAILED=0
SKIPPED=0
# result PASS|FAIL|SKIP NAME DETAIL: one check's line, counted.
result() {
  echo "$1 $2: $3"
  case $1 in
    PASS) PASSED=$((PASSED + 1)) ;;
    SKIP) SKIPPED=$((SKIPPED + 1)) ;;
    *) FAILED=$((FAILED + 1)) ;;
  esac
}

# The checks of the boot on QEMU's emulated port, from the guest's lines.
emulated_port_checks() {
  local name line
  PORT_ARGS=(-parallel "file:$OUT/parallel.out")
  APPEND=""
  PIN=()
  rm -f "$OUT/parallel.out"
  boot "QEMU's emulated printer port" emulated
  for name in "${CHECKS[@]}"; do
    line=$(grep -E "^(PASS|FAIL|SKIP) $name:" "$OUT/console.log" | head -n 1 || true)
    case "$line" in
      PASS*) PASSED=$((PASSED + 1)) ;;
      FAIL*) FAILED=$((FAILED + 1)) ;;
      SKIP*)
        say "$name was skipped"
        FAILED=$((FAILED + 1))
        ;;
      *) result FAIL "$name" "no result on the console" ;;
    esac
  done
}

# --- the simulated box behind QEMU's port

# The CPU that QEMU and qzbox share (the last this process may use): an access
# of the guest is a FUSE request from QEMU's vCPU thread to qzbox and its
# answer, and the wake-up of a process on another CPU costs several times the
# request itself (about 50 us against 8 here, which leaves the reads after a
# VOP switch, 46 accesses within 1.1 ms, no chance).
pin_cpu() {
  awk '/^Cpus_allowed_list/ { n = split($2, r, /[,-]/); print r[n] }' /proc/self/status
}

# Why the box cannot be served here, or nothing.
fuse_problem() {
  local why
  if ! why=$( (exec 3<>/dev/fuse) 2>&1); then
    echo "/dev/fuse cannot be opened (${why##*: })"
  fi
}

# start_box OPTIONS: qzbox serves the box at $BOXDIR/mnt under PIN; sets
# BOX_PID and BOX_FILE, the path it prints once it serves. Fails with its
# message in $BOXDIR/qzbox.err.
start_box() {
  local i
  mkdir -p "$BOXDIR/mnt"
  : >"$BOXDIR/qzbox.out"
  "${PIN[@]}" "$QZBOX" "$PWD/$BOXDIR/mnt" ${1:+"$1"} >"$BOXDIR/qzbox.out" 2>"$BOXDIR/qzbox.err" &
  BOX_PID=$!
  for ((i = 0; i < 100; i++)); do
    [ -s "$BOXDIR/qzbox.out" ] && break
    kill -0 "$BOX_PID" 2>/dev/null || break
    sleep 0.1
  done
  BOX_FILE=$(head -n 1 "$BOXDIR/qzbox.out")
  [ -n "$BOX_FILE" ] && [ -e "$BOX_FILE" ] && return 0
  kill -TERM "$BOX_PID" 2>/dev/null || true
  wait "$BOX_PID" 2>/dev/null || true
  return 1
}

# Ends qzbox; fails when it does not exit 0 or leaves its mount behind.
stop_box() {
  local rc=0
  kill -TERM "$BOX_PID" 2>/dev/null || true
  wait "$BOX_PID" || rc=$?
  [ "$rc" -eq 0 ] && ! mountpoint -q "$BOXDIR/mnt"
}

# The cost of one access through ppdev on qzbox from the host, with qzcheck's
# backend and qzbox on one CPU and on any.
host_cost() {
  BOXDIR=$OUT/box/host
  rm -rf "$BOXDIR"
  mkdir -p "$BOXDIR"
  PIN=()
  if ! start_box ""; then
    result FAIL host-cost "qzbox did not serve: $(cat "$BOXDIR/qzbox.err")"
    return
  fi
  local cpu any one
  cpu=$(pin_cpu)
  taskset -p -c "$cpu" "$BOX_PID" >/dev/null
  one=$(QZCHECK_PORT="ppdev:$BOX_FILE" taskset -c "$cpu" "$BENCH" 378 2>&1) || true
  taskset -p -c "$(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status)" "$BOX_PID" >/dev/null
  any=$(QZCHECK_PORT="ppdev:$BOX_FILE" "$BENCH" 378 2>&1) || true
  stop_box || say "qzbox did not end cleanly: $(cat "$BOXDIR/qzbox.err")"
  COSTS+=("host ppdev on qzbox, one CPU: $one" "host ppdev on qzbox, any CPU: $any")
}

# voided RUN: what the guest's VOID tries of RUN were, if any (" after ...").
voided() {
  local n
  n=$(grep -c . "$BOXDIR/guest/$1.void" 2>/dev/null) || true
  if [ "${n:-0}" -gt 0 ]; then echo " (made again after $n VOID $([ "$n" = 1 ] && echo try || echo tries))"; fi
}

# verdict_check NAME RUN: the guest's run RUN (its lines and exit status)
# against the built-in box's for the same options.
verdict_check() {
  local name=$1 run=$2 guest=$BOXDIR/guest expected=$BOXDIR/expected
  if [ ! -f "$guest/$run.rc" ]; then
    result FAIL "box-$name-$run" "no result from the guest"
  elif [ "$(cat "$guest/$run.rc")" = "$(cat "$expected/rc")" ] && cmp -s "$guest/$run.out" "$expected/out"; then
    result PASS "box-$name-$run" "exit status $(cat "$expected/rc"), every line as the built-in box's: $(tail -n 1 "$expected/out")$(voided "$run")"
  else
    result FAIL "box-$name-$run" "exit status $(cat "$guest/$run.rc") ($(cat "$expected/rc") on the built-in box)$(voided "$run"); the lines differ:"
    diff "$expected/out" "$guest/$run.out" | head -n 20 | sed 's/^/    | /' || true
  fi
}

# record_check NAME RUN: the guest's trace of run RUN, its last try, against QEMU's record.
record_check() {
  local name=$1 run=$2 k line
  k=$(grep -n -x "$run" "$BOXDIR/guest/runs" 2>/dev/null | tail -n 1 | cut -d: -f1)
  if [ ! -f "$BOXDIR/guest/$run.trace" ] || [ -z "$k" ]; then
    result FAIL "box-$name-$run-record" "no trace from the guest"
    return
  fi
  line=$(awk -v path="$run" -v run="$k" -f tests/vm/port_record.awk "$BOXDIR/record" "$BOXDIR/guest/$run.trace")
  case $line in
    same:*) result PASS "box-$name-$run-record" "${line#same: }" ;;
    *) result FAIL "box-$name-$run-record" "${line#differs: }" ;;
  esac
}

# box_boot OPTIONS: one boot with the box of those options (healthy: none) on the port.
box_boot() {
  local name=$1 options=$1 run
  [ "$options" = healthy ] && options=""
  BOXDIR=$OUT/box/$name
  rm -rf "$BOXDIR"
  mkdir -p "$BOXDIR/expected" "$BOXDIR/guest"
  (
    cd "$BOXDIR/expected"
    rc=0
    QZCHECK_PORT="sim:at=378${options:+,$options}" "$QZCHECK_PATH" --self-test --address=378 </dev/null >out 2>&1 || rc=$?
    echo "$rc" >rc
  )
  PIN=()
  [ "${QZ_VM_PIN:-1}" != 0 ] && PIN=(taskset -c "$(pin_cpu)")
  # Ahead of the machine's other work on that CPU, where allowed.
  [ "$(id -u)" = 0 ] && PIN+=(nice -n -10)
  if ! start_box "$options"; then
    result FAIL "box-$name" "qzbox did not serve: $(cat "$BOXDIR/qzbox.err")"
    return
  fi
  # QEMU appends to its record's file.
  # shellcheck disable=SC2054 # the commas are QEMU's
  PORT_ARGS=(-chardev "parallel,id=box,path=$BOX_FILE" -device isa-parallel,chardev=box,iobase=0x378
    -trace "enable=parallel_ioport_*,file=$BOXDIR/record" -serial mon:stdio -serial "file:$BOXDIR/guest.tgz")
  APPEND="qzvm=box"
  [ "$name" = healthy ] && APPEND="$APPEND qzcost"
  boot "qzbox ${options:-(a healthy box)} on the port" "box-$name"
  stop_box || result FAIL "box-$name-qzbox" "qzbox did not exit 0 and unmount: $(cat "$BOXDIR/qzbox.err")"
  tar -xzf "$BOXDIR/guest.tgz" -C "$BOXDIR/guest" 2>/dev/null || say "the guest's files from box $name did not arrive whole"
  for run in ppdev direct; do
    verdict_check "$name" "$run"
    record_check "$name" "$run"
  done
  if [ "$name" = healthy ]; then
    for run in ppdev direct; do COSTS+=("guest $run ($ACCEL): $(cat "$BOXDIR/guest/cost-guest-$run" 2>/dev/null)"); done
  fi
}

box_checks() {
  local why box start
  why=$(fuse_problem)
  if [ -n "$why" ]; then
    for box in "${BOXES[@]}"; do result SKIP "box-$box" "skipped: $why"; done
    return
  fi
  [ -x "$QZBOX" ] || die "no qzbox beside $QZCHECK (it needs libfuse3-dev to build)"
  start=$SECONDS
  COSTS=()
  host_cost
  for box in "${BOXES[@]}"; do box_boot "$box"; done
  say "the cost of one port access:"
  local c
  for c in "${COSTS[@]}"; do say "  $c"; done
  say "the boxes took $((SECONDS - start))s"
}

[ -x "$QZCHECK" ] || die "no qzcheck binary at $QZCHECK"
[ -x "$BENCH" ] || die "no port_access_bench beside $QZCHECK"
QZCHECK_PATH=$(realpath "$QZCHECK")
install_missing
mkdir -p "$OUT"
fetch_kernel
make_initramfs
emulated_port_checks
box_checks
echo "test-vm: $PASSED passed, $FAILED failed$([ "$SKIPPED" -gt 0 ] && echo ", $SKIPPED skipped")"
[ "$FAILED" -eq 0 ]
