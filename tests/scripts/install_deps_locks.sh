#!/usr/bin/env bash
# scripts/install-deps.sh against a stand-in apt-get that holds the package
# manager's locks as the real one does: it waits for the dpkg lock when given
# DPkg::Lock::Timeout and gives up at once on the lists' and the archives'
# lock. Each lock is held a while by another process; the install waits it
# out and says once what it waits for, or ends with the reason when the wait
# is over. Nothing touches the real locks.
set -u
script=$1
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
bin=$work/bin
locks=$work/locks
mkdir -p "$bin" "$locks"

cat >"$bin/dpkg-query" <<'SH'
#!/bin/sh
exit 1
SH
cat >"$bin/sudo" <<'SH'
#!/bin/sh
exec "$@"
SH
cat >"$bin/apt-get" <<'SH'
#!/usr/bin/env bash
# The real paths in what it says; stand-in files under FW_FAKE_LOCKS.
echo "$*" >>"$FW_FAKE_LOCKS/calls"
timeout=0
for a in "$@"; do
    case "$a" in DPkg::Lock::Timeout=*) timeout=${a#*=} ;; esac
done
holder() { echo "It is held by process $(cat "$FW_FAKE_LOCKS/$1.pid" 2>/dev/null || echo 1) (apt-get)"; }
take() { # name real-path wait-seconds
    exec {fd}>"$FW_FAKE_LOCKS/$1"
    flock -n "$fd" && return 0
    # As the real one, it says on its standard output what it waits for,
    # again at every turn of its wait.
    local waited=0
    while [ "$waited" -lt "$(($3 * 10))" ]; do
        echo "Waiting for cache lock: Could not get lock $2. $(holder "$1")... $((waited / 10))s"
        flock -w 0.1 "$fd" && return 0
        waited=$((waited + 1))
    done
    echo "E: Could not get lock $2. $(holder "$1")" >&2
    return 1
}
take dpkg /var/lib/dpkg/lock-frontend "$timeout" || exit 100
case " $* " in
*" update"*)
    take lists /var/lib/apt/lists/lock 0 || { echo "E: Unable to lock directory /var/lib/apt/lists/" >&2; exit 100; } ;;
*" install "*)
    take archives /var/cache/apt/archives/lock 0 || { echo "E: Unable to lock directory /var/cache/apt/archives/" >&2; exit 100; }
    if [ -n "${FW_FAKE_UNKNOWN:-}" ]; then
        echo "E: Unable to locate package $FW_FAKE_UNKNOWN" >&2
        exit 100
    fi ;;
esac
exit 0
SH
chmod +x "$bin"/*

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# case: lock held-for-seconds wait-seconds expected-rc path-it-names
# [package apt-get does not know, so the install fails once the lock is free]
run_case() {
    local lock=$1 hold=$2 wait=$3 want=$4 path=$5 unknown=${6:-} out rc
    rm -f "$locks"/*
    # One process that holds the lock: the one that says so is the one
    # that ends.
    (
        exec 9>"$locks/$lock"
        flock 9
        exec sleep "$hold"
    ) &
    echo $! >"$locks/$lock.pid"
    # The holder has the lock before the install starts.
    for _ in $(seq 400); do
        flock -n "$locks/$lock" true 2>/dev/null || break
        sleep 0.05
    done
    out=$(PATH="$bin:$PATH" FW_FAKE_LOCKS="$locks" FW_FAKE_UNKNOWN="$unknown" FW_APT_LOCK_WAIT_S=$wait \
        FW_APT_LOCK_POLL_S=0.2 bash "$script" 2>&1)
    rc=$?
    local said
    said=$(printf '%s\n' "$out" | grep -c "^Waiting for $path (held by process $(cat "$locks/$lock.pid") (apt-get)), up to $wait s (FW_APT_LOCK_WAIT_S)\.$")
    [ "$rc" -eq "$want" ] || fail "$lock: exit $rc, not $want: $out"
    [ "$said" -eq 1 ] || fail "$lock: the wait was said $said times: $out"
    if printf '%s\n' "$out" | grep -q "Waiting for cache lock"; then fail "$lock: apt-get's own wait lines shown: $out"; fi
    if [ -n "$unknown" ]; then
        # The lock was waited out: what failed then is told as it is, not as
        # the lock of an earlier try.
        printf '%s\n' "$out" | grep -qx "E: Unable to locate package $unknown" || fail "$lock: apt-get's reason lost: $out"
        if printf '%s\n' "$out" | grep -q "still held\|Could not get lock"; then fail "$lock: an earlier try's lock told: $out"; fi
    elif [ "$want" -eq 0 ]; then
        grep -q " install -y" "$locks/calls" || fail "$lock: nothing was installed"
        if printf '%s\n' "$out" | grep -q "Could not get lock"; then fail "$lock: apt-get's own lock lines shown: $out"; fi
    else
        printf '%s\n' "$out" | grep -q "still held after $wait s" || fail "$lock: no reason given: $out"
        if grep -q " install -y" "$locks/calls"; then fail "$lock: installed past a failed update"; fi
    fi
    kill "$(cat "$locks/$lock.pid")" 2>/dev/null; wait
}

run_case dpkg 2 30 0 /var/lib/dpkg/lock-frontend
run_case lists 2 30 0 /var/lib/apt/lists/lock
run_case archives 2 30 0 /var/cache/apt/archives/lock
run_case lists 20 1 100 /var/lib/apt/lists/lock
run_case archives 1 30 100 /var/cache/apt/archives/lock no-such-package

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
