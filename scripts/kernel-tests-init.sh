#!/bin/busybox sh
# /init of the small initramfs that scripts/kernel-tests.sh boots: loads the
# 9p and virtio modules the host packed beside it, lays a throwaway writable
# layer over the host's read-only root, runs the chosen suites there as the
# chosen user and leaves their log and status on the scratch share.
# Settings come from /settings, written by the host script.

/bin/busybox --install -s /bin
export PATH=/bin

say() { echo "kernel-tests: $*"; }
# Whatever goes wrong, the machine powers off, so the host never waits for
# its own time limit to learn of it.
finish() {
    sync
    poweroff -f
    echo o > /proc/sysrq-trigger
}
fail() {
    say "$*"
    [ -d /scratch ] && echo "$*" > /scratch/guest-error
    finish
}

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
. /settings

say "kernel $(uname -r) reached /init after $(cut -d ' ' -f 1 /proc/uptime) s: $(nproc) processors, $(awk '/MemTotal/ { print int($2 / 1024) }' /proc/meminfo) MiB"
while read -r module; do
    insmod "/modules/$module" || fail "could not load the module $module"
done < /modules/order

mkdir -p /scratch /lower /layer /newroot
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 scratch /scratch \
    || fail "the scratch share did not mount"
# The host's files do not change while the suites run, so the guest may keep
# what it has read: that makes starting a program several times quicker.
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro host /lower \
    || fail "the host's root did not mount"
# Writes land in memory and are gone at power-off; the host's files are
# never written.
mount -t tmpfs -o size="$LAYER_SIZE",mode=0755 layer /layer
mkdir -p /layer/upper /layer/work
mount -t overlay -o lowerdir=/lower,upperdir=/layer/upper,workdir=/layer/work,metacopy=on layer /newroot \
    || fail "the writable layer did not mount"
# The checkout as the writable layer shows it, held aside: the fresh /tmp
# and /run below would hide one that lies in them.
mkdir -p /tree
mount --bind "/newroot$SOURCE_DIR" /tree || fail "the checkout $SOURCE_DIR is not in the host's root"
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mount -t tmpfs -o mode=1777 tmp /newroot/tmp
mount -t tmpfs -o mode=0755 run /newroot/run
if [ ! -e "/newroot$BUILD_DIR/CTestTestfile.cmake" ]; then
    mkdir -p "/newroot$SOURCE_DIR"
    mount --bind /tree "/newroot$SOURCE_DIR" || fail "the checkout $SOURCE_DIR could not be shown again"
fi
[ -e "/newroot$BUILD_DIR/CTestTestfile.cmake" ] || fail "the guest does not see the build in $BUILD_DIR"
mkdir -p /newroot/dev/shm /newroot/dev/pts /newroot/run/results
mount -t tmpfs -o mode=1777 shm /newroot/dev/shm
mount -t devpts -o mode=0620,ptmxmode=0666 devpts /newroot/dev/pts
mount -t securityfs securityfs /newroot/sys/kernel/security
mount --bind /scratch /newroot/run/results
# The suites' peers listen on 127.0.0.1.
ip link set lo up || fail "the loopback interface did not come up"

say "security modules: $(cat /newroot/sys/kernel/security/lsm)"
# landlock_create_ruleset(NULL, 0, LANDLOCK_CREATE_RULESET_VERSION) answers
# the version; below 1 it fails.
abi=$(chroot /newroot python3 -c 'import ctypes; print(ctypes.CDLL(None, use_errno=True).syscall(444, None, 0, 1))' 2>&1)
say "Landlock ABI: $abi"
# The run is for the kernels whose Landlock walls no truncation.
case "$abi" in
    1 | 2) ;;
    *)
        echo 1 > /scratch/status
        fail "Landlock $abi is not below version 3: the suites are not run"
        ;;
esac

# The build's test log and the artefacts folder are the only places in the
# build that the suites write to (each suite makes its home in /tmp).
if [ "$RUN_UID" != 0 ]; then
    for d in "$BUILD_DIR" "$BUILD_DIR/Testing" "$BUILD_DIR/Testing/Temporary"; do
        mkdir -p "/newroot$d"
        chown "$RUN_UID:$RUN_UID" "/newroot$d"
    done
    for d in "$BUILD_DIR/test-artifacts"; do
        mkdir -p "/newroot$d"
        chown -R "$RUN_UID:$RUN_UID" "/newroot$d"
    done
    chmod 1777 /scratch
fi
# What a desktop session gives its user.
mkdir -p "/newroot/run/user/$RUN_UID"
chown "$RUN_UID:$RUN_UID" "/newroot/run/user/$RUN_UID"
chmod 0700 "/newroot/run/user/$RUN_UID"

# Emulated instruction by instruction the machine is several times slower
# than any a user has: the times board code is watched by get the room the
# host gave (on the kernel's command line, as it knows how it booted us).
watch_scale=$(sed -n 's/.*fw_watch_scale=\([0-9]*\).*/\1/p' /proc/cmdline)
say "running the suites matching '$SUITES' as user $RUN_UID, watch times x${watch_scale:-1}"
start=$(date +%s)
chroot /newroot /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/tmp LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="/run/user/$RUN_UID" FW_TEST_WATCH_SCALE="${watch_scale:-1}" \
    /usr/bin/setpriv --reuid="$RUN_UID" --regid="$RUN_UID" --clear-groups \
    ctest --test-dir "$BUILD_DIR" -R "$SUITES" --parallel "$JOBS" --output-on-failure \
    --output-junit /run/results/junit.xml > /scratch/ctest.log 2>&1
status=$?
say "the suites ended with status $status after $(( $(date +%s) - start )) s"
tail -n 40 /scratch/ctest.log
echo "$status" > /scratch/status
finish
