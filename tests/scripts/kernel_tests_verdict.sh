#!/usr/bin/env bash
# scripts/kernel-tests.sh's verdict on the guest, from stand-in console logs
# of a guest that reports each Landlock version (or none): only a version
# below 3 is accepted, everything else fails the run with its reason.
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# case: what the guest said after "Landlock ABI: " (or "-" for no such line),
# expected status
run_case() {
    local said=$1 want=$2 console=$work/console.log out rc
    {
        printf 'Linux version 6.1.0-59-amd64 (debian-kernel@lists.debian.org)\r\n'
        printf 'kernel-tests: security modules: lockdown,capability,landlock,apparmor\r\n'
        [ "$said" = - ] || printf 'kernel-tests: Landlock ABI: %s\r\n' "$said"
        printf 'kernel-tests: running the suites\r\n'
    } > "$console"
    out=$(bash "$script" --landlock-verdict "$console" 2>&1)
    rc=$?
    [ "$rc" -eq "$want" ] || fail "Landlock '$said': status $rc, not $want: $out"
    if [ "$want" -ne 0 ]; then
        local shown=$said
        [ "$said" = - ] && shown=
        printf '%s\n' "$out" | grep -qF "the guest's Landlock is '$shown', not a version below 3" \
            || fail "Landlock '$said': no reason given: $out"
    fi
}

run_case 1 0
run_case 2 0
run_case 3 1
run_case 4 1
run_case 7 1
run_case 0 1
run_case -1 1
run_case "Traceback (most recent call last):" 1
run_case - 1

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
