#!/usr/bin/env bash
# Runs the sandbox suites on Debian 12's own kernel rather than this
# machine's: fetches Debian's newest linux-image-6.1.0-*-amd64 (unpacked into
# build/qemu-kernel, never installed), boots it under qemu with a small
# busybox initramfs (scripts/kernel-tests-init.sh), shares the host's root
# read-only over 9p and a scratch folder for the results, and runs the suites
# there as an ordinary user. The built tree in build/ is used as it is.
#
# Exit status: the suites' own; 77 when they could not be started at all (no
# build, no kernel to fetch, no qemu, no suite started within the time limit),
# after one line saying why. A limit reached once the suites have started
# fails the run, and so does a guest whose Landlock is not below version 3
# (its walls would prove nothing of the older kernels the filters are for).
#
#   scripts/kernel-tests.sh --landlock-verdict CONSOLE
#                            only the verdict on a guest's console log (the
#                            lines it printed): status 0 when its Landlock is
#                            below version 3, else 1 with the reason
#
#   FW_KERNEL_TESTS_SUITES   ctest regex of the suites to run
#   FW_KERNEL_TESTS_UID      user they run as (0 for root; default nobody)
#   FW_KERNEL_TESTS_LIMIT_S  the whole run's time limit, boot included
#   FW_KERNEL_TESTS_KVM_PROBE_S  how long the kernel may take to start under
#                            KVM before the run falls back to plain emulation
#                            (nested KVM can hang in the kernel's decompressor)
#   FW_KERNEL_TESTS_ACCEL    kvm or tcg to skip the probe
#   FW_KERNEL_TESTS_WATCH_SCALE  how many times longer than the program's
#                            own the times a board's code process is watched
#                            by are in the guest (default 6 under plain
#                            emulation, 2 under KVM, where the processor is
#                            the host's but every file a program maps comes
#                            over 9p and the guest has two processors)
set -euo pipefail
# The whole script is read before it runs, so a checkout or an edit during
# a run's minutes cannot change what the rest of it does.
{
# The guest's Landlock version, as its console says it.
guest_abi_of() {
    sed -n 's/.*Landlock ABI: //p' "$1" | tr -d '\r' | head -n 1
}
# A guest whose Landlock is not below version 3 proves nothing of the older
# kernels the filters are for: the run fails, saying so (kernel, version).
landlock_verdict() {
    if ! [ "$2" -ge 1 ] 2> /dev/null || [ "$2" -ge 3 ]; then
        echo "On Debian's $1 the guest's Landlock is '$2', not a version below 3: the older kernels' walls were not tried."
        return 1
    fi
}
if [ "${1:-}" = --landlock-verdict ]; then
    landlock_verdict "guest kernel" "$(guest_abi_of "$2")" || exit 1
    exit 0
fi
cd "$(dirname "$0")/.."
root=$PWD
build="$root/build"
# The walls' suites, the table of opens, the folder's count and the rows of
# the board code's bounds that the kernel counts (tst_boardcodelimits_kernel
# names them), and the process's picture as the program maps and draws it
# (the emulated processor faults where a real one's masked loads do not).
suites="${FW_KERNEL_TESTS_SUITES:-^(tst_processsandbox|tst_olderlandlockfilter|tst_boardcodeprocess_kernel|tst_boardcodesandbox|tst_boardcodeattacks|tst_boardcodefilter|tst_boardcodelimits_kernel|tst_foldermeasure|tst_sharedpicture|tst_compatcheck)$}"
run_uid="${FW_KERNEL_TESTS_UID:-65534}"
limit_s="${FW_KERNEL_TESTS_LIMIT_S:-1800}"
kvm_probe_s="${FW_KERNEL_TESTS_KVM_PROBE_S:-10}"
accel="${FW_KERNEL_TESTS_ACCEL:-}"
watch_scale="${FW_KERNEL_TESTS_WATCH_SCALE:-}"
cache="$build/qemu-kernel"
scratch="$build/qemu-scratch"
started=$(date +%s)

skip() {
    echo "Kernel suites skipped: $*."
    exit 77
}
took() { echo $(( $(date +%s) - started )); }

[ -f "$build/CTestTestfile.cmake" ] || skip "build/ holds no built tree (scripts/build.sh makes it)"
mkdir -p "$cache"

scripts/install-deps.sh qemu-system-x86 busybox-static cpio > "$cache/install.log" 2>&1 \
    || skip "qemu-system-x86, busybox-static and cpio could not be installed (see $cache/install.log)"

# The newest 6.1 kernel Debian 12 has; the package lists may still be empty
# on a fresh machine.
newest_kernel() {
    apt-cache search --names-only '^linux-image-6\.1\.0-[0-9]+-amd64$' 2> /dev/null \
        | awk '{ print $1 }' | sort -V | tail -n 1
}
package=$(newest_kernel)
if [ -z "$package" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update > "$cache/update.log" 2>&1 || true
    package=$(newest_kernel)
fi
[ -n "$package" ] || skip "apt knows no linux-image-6.1.0-*-amd64 package"
version=${package#linux-image-}
kernel_root="$cache/$package"

# A kernel unpacked by an earlier run serves when the newest cannot be had.
if [ ! -f "$kernel_root/lib/modules/$version/modules.dep" ]; then
    rm -rf "$cache/download" "$kernel_root.partial"
    mkdir -p "$cache/download"
    # The warning that apt fetches as root (its own user cannot write into
    # root's folders) says nothing about the package.
    if (cd "$cache/download" && apt-get download "$package") > "$cache/download.log" 2>&1; then
        dpkg-deb -x "$cache"/download/"$package"_*.deb "$kernel_root.partial"
        # The package ships no module index: depmod runs when it is installed.
        busybox depmod -b "$kernel_root.partial" "$version"
        # Older kernels go; the one just unpacked (a name the glob matches
        # too) stays.
        for old in "$cache"/linux-image-*; do
            [ "$old" = "$kernel_root.partial" ] || rm -rf "$old"
        done
        mv "$kernel_root.partial" "$kernel_root"
    else
        rm -rf "$cache/download"
        kernel_root=$(find "$cache" -maxdepth 1 -name 'linux-image-6.1.0-*-amd64' | sort -V | tail -n 1)
        [ -n "$kernel_root" ] || skip "$package could not be downloaded (see $cache/download.log)"
        package=${kernel_root##*/}
        version=${package#linux-image-}
        echo "$package is used: the newest could not be downloaded (see $cache/download.log)."
    fi
    rm -rf "$cache/download"
fi

# What the initramfs loads, each module after the ones it needs: the virtio
# transport, the 9p file system over it, the overlay that makes the shared
# root writable in the guest's memory, and a random source so nothing waits
# for entropy.
declare -A module_deps module_path
while IFS= read -r line; do
    path=${line%%:*}
    name=${path##*/}
    name=${name%.ko}
    module_path[$name]=$path
    module_deps[$name]=${line#*:}
done < "$kernel_root/lib/modules/$version/modules.dep"

initramfs="$cache/initramfs"
rm -rf "$initramfs"
mkdir -p "$initramfs"/{bin,modules,proc,sys,dev}
declare -A loaded
load_order=()
add_module() {
    local name=$1 dep
    [ -n "${loaded[$name]:-}" ] && return
    [ -n "${module_path[$name]:-}" ] || skip "$package has no module $name"
    loaded[$name]=1
    for dep in ${module_deps[$name]}; do
        dep=${dep##*/}
        add_module "${dep%.ko}"
    done
    cp "$kernel_root/lib/modules/$version/${module_path[$name]}" "$initramfs/modules/"
    load_order+=("$name.ko")
}
for module in virtio_pci 9pnet_virtio 9p overlay virtio-rng; do
    add_module "$module"
done
printf '%s\n' "${load_order[@]}" > "$initramfs/modules/order"

# The initramfs has no libraries.
ldd /bin/busybox > /dev/null 2>&1 && skip "/bin/busybox is not the static one (busybox-static)"
cp /bin/busybox "$initramfs/bin/busybox"
cp scripts/kernel-tests-init.sh "$initramfs/init"
chmod 755 "$initramfs/init"
jobs=2
cat > "$initramfs/settings" << EOF
BUILD_DIR='$build'
SOURCE_DIR='$root'
SUITES='$suites'
RUN_UID='$run_uid'
JOBS='$jobs'
LAYER_SIZE='1536m'
EOF
(cd "$initramfs" && find . | cpio -o -H newc --quiet | gzip -1) > "$cache/initramfs.gz"

rm -rf "$scratch"
mkdir -p "$scratch"
console="$scratch/console.log"

# One boot in the background, its process id in qemu_pid. The host's root is
# shared read-only and remapped so that files of different host devices never
# share an inode.
boot() {
    local accel=$1 cpu=max scale=${watch_scale:-6}
    # Under KVM the guest computes near the host's speed; its files are
    # slower to come by.
    [ "$accel" = kvm ] && cpu=host && scale=${watch_scale:-2}
    : > "$console"
    booted=$(date +%s)
    timeout -s KILL "$limit_s" qemu-system-x86_64 \
        -accel "$accel" -cpu "$cpu" -smp "$jobs" -m 4G \
        -nodefaults -display none -no-reboot \
        -serial "file:$console" \
        -kernel "$kernel_root/boot/vmlinuz-$version" \
        -initrd "$cache/initramfs.gz" \
        -append "console=ttyS0 panic=-1 rdinit=/init fw_watch_scale=$scale" \
        -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
        -virtfs "local,path=$scratch,mount_tag=scratch,security_model=none,multidevs=remap" \
        -device virtio-rng-pci \
        > "$scratch/qemu.log" 2>&1 &
    qemu_pid=$!
    # Its end is watched by polling, so the shell reports no killed job.
    disown "$qemu_pid"
}
stop_qemu() {
    if [ -n "${qemu_pid:-}" ]; then
        kill "$qemu_pid" 2> /dev/null || true
    fi
}
trap stop_qemu EXIT

if [ -z "$accel" ]; then
    accel=tcg
    if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
        # The kernel's first line; a hang before it may still have let the
        # real-mode setup print.
        started_kernel() { grep -q 'Linux version' "$console"; }
        boot kvm
        for _ in $(seq "$kvm_probe_s"); do
            started_kernel && break
            kill -0 "$qemu_pid" 2> /dev/null || break
            sleep 1
        done
        if started_kernel; then
            accel=kvm
        else
            echo "Under KVM the kernel had not started after ${kvm_probe_s} s; booting under plain emulation instead."
            stop_qemu
            while kill -0 "$qemu_pid" 2> /dev/null; do sleep 0.2; done
            qemu_pid=
        fi
    fi
fi
[ -n "${qemu_pid:-}" ] || boot "$accel"
echo "Booting Debian's $version under qemu ($accel); the suites matching $suites run inside."

# The guest's own progress lines as they come, with the seconds since its boot.
tail -n +1 -f --pid="$qemu_pid" "$console" | grep --line-buffered '^kernel-tests:' \
    | while IFS= read -r line; do echo "[$(( $(date +%s) - booted )) s] ${line%$'\r'}"; done || true
qemu_pid=

guest_abi=$(guest_abi_of "$console")
if [ ! -f "$scratch/status" ] && [ $(( $(date +%s) - booted )) -ge $(( limit_s - 2 )) ]; then
    tail -n 20 "$console"
    # Before the first suite a machine too slow or too busy for emulation
    # ran nothing; after it, what did not run is a failure like any other.
    grep -q '^kernel-tests: running the suites' "$console" \
        || skip "the guest had not started the suites after ${limit_s} s, the run's limit (FW_KERNEL_TESTS_LIMIT_S)"
    echo "The guest had not finished the suites after ${limit_s} s, the run's limit (FW_KERNEL_TESTS_LIMIT_S)."
    exit 1
fi
landlock_verdict "$version" "$guest_abi" || exit 1
if [ ! -f "$scratch/status" ]; then
    echo "The guest ended without a result after $(took) s (limit ${limit_s} s); its console:"
    tail -n 60 "$console"
    cat "$scratch/qemu.log"
    exit 1
fi
# ctest's closing lines stay in the guest's log: this run's closing line is
# the one below, so the main suite's count is not mistaken for this one's.
grep -v -E '^(Total Test time|[0-9]+% tests passed|Errors while running CTest)' "$scratch/ctest.log"
status=$(cat "$scratch/status")
suites_run=$(grep -c -E '^ *[0-9]+/[0-9]+ Test +#' "$scratch/ctest.log" || true)
suites_passed=$(grep -c -E '^ *[0-9]+/[0-9]+ Test +#.* Passed ' "$scratch/ctest.log" || true)
# No suite run proves nothing of the kernel: that is a failure, not a pass.
if [ "$suites_run" -eq 0 ]; then
    echo "On Debian's $version the guest ran none of the suites matching $suites (it saw no such suite in $build): nothing was tried on that kernel."
    exit 1
fi
echo "On Debian's $version ($accel, Landlock $guest_abi) $suites_passed of $suites_run suites held; the run took $(took) s, the log is $scratch/ctest.log."
exit "$status"
}
