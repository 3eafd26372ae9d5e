#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Boots Debian's kernel under QEMU with an initramfs of busybox, qzcheck and the
# parallel-port drivers, runs the checks of tests/vm/init against QEMU's
# emulated printer port at 0x378 and reads their results from the console.
#   tests/vm/run.sh QZCHECK-BINARY
# Works in build-vm/, where the downloaded kernel stays for the next run.
# QZ_VM_KVM=0 boots under software emulation even where /dev/kvm is usable; a
# KVM that does not start the guest is noted in build-vm/kvm-hangs and not tried again.
set -euo pipefail
cd "$(dirname "$0")/../.."

QZCHECK=${1:?usage: tests/vm/run.sh QZCHECK-BINARY}
OUT=build-vm
MODULES=(parport parport_pc ppdev lp)
# Every check the guest reports on. The guest skips a check whose option the
# binary lacks; that counts as a failure here, as every option is in the program.
CHECKS=(list-ports ppdev-screen self-test ppdev-second lp-busy lp-busy-list direct-screen direct-no-ecr direct-second direct-address)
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
  install -m 755 tests/vm/init "$ROOT/init"
  local lib
  for lib in $(ldd "$QZCHECK" | grep -o '/[^ ]*'); do
    mkdir -p "$ROOT$(dirname "$lib")"
    cp -L "$lib" "$ROOT$lib"
  done
  : >"$ROOT/modules/deps"
  local m
  for m in "${MODULES[@]}"; do add_module "$m"; done
  (cd "$ROOT" && find . | cpio -o -H newc --quiet) | gzip -1 >"$OUT/initrd"
}

# Runs the VM with the accelerator options given; the console goes to
# $OUT/console.log. Under KVM it gives up when the guest's /init has not
# started within KVM_START seconds, as a nested or restricted KVM can hang early
# in the kernel's boot; the status is then 125.
run_vm() {
  local rc=0 pid i
  rm -f "$OUT/parallel.out" "$OUT/console.raw" "$OUT/console.log"
  timeout "$BOOT_TIMEOUT" qemu-system-x86_64 "$@" -nographic -no-reboot -m 512M \
    -kernel "$KDIR/boot/vmlinuz-$KVER" -initrd "$OUT/initrd" \
    -append "console=ttyS0 panic=-1 quiet" \
    -parallel "file:$OUT/parallel.out" </dev/null >"$OUT/console.raw" 2>&1 &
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

boot() {
  local rc=0 kvm=0
  if [ "${QZ_VM_KVM:-1}" != 0 ] && [ ! -e "$OUT/kvm-hangs" ] && (exec 3<>/dev/kvm) 2>/dev/null; then kvm=1; fi
  if [ "$kvm" = 1 ]; then
    say "booting Linux $KVER under KVM"
    run_vm -enable-kvm -cpu host || rc=$?
    if [ "$rc" = 125 ]; then
      say "the guest did not start within ${KVM_START}s under KVM; booting again under software emulation"
      touch "$OUT/kvm-hangs"
      kvm=0
      rc=0
    fi
  fi
  if [ "$kvm" = 0 ]; then
    say "booting Linux $KVER under software emulation"
    run_vm || rc=$?
  fi
  # The guest's own lines; the firmware's come before them.
  if grep -q "$GUEST_START" "$OUT/console.log"; then
    sed -n "/$GUEST_START/,\$p" "$OUT/console.log"
  else
    tail -n 40 "$OUT/console.log"
  fi
  [ "$rc" -eq 0 ] || say "qemu ended with status $rc$([ "$rc" -eq 124 ] && echo ": timed out after ${BOOT_TIMEOUT}s")"
  BOOT_STATUS=$rc
}

report() {
  local passed=0 failed=0 name line
  for name in "${CHECKS[@]}"; do
    line=$(grep -E "^(PASS|FAIL|SKIP) $name:" "$OUT/console.log" | head -n 1 || true)
    case "$line" in
      PASS*) passed=$((passed + 1)) ;;
      FAIL*) failed=$((failed + 1)) ;;
      SKIP*)
        say "$name was skipped"
        failed=$((failed + 1))
        ;;
      *)
        say "$name: no result on the console"
        failed=$((failed + 1))
        ;;
    esac
  done
  # A guest that did not reach its end or power off is a failure of its own.
  if ! grep -q "$GUEST_END" "$OUT/console.log" || [ "$BOOT_STATUS" -ne 0 ]; then
    say "the guest did not finish its checks and power off"
    failed=$((failed + 1))
  fi
  echo "test-vm: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

[ -x "$QZCHECK" ] || die "no qzcheck binary at $QZCHECK"
install_missing
mkdir -p "$OUT"
fetch_kernel
make_initramfs
boot
report
