#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the tools need;
# given package names, installs just those (for a script that needs more).
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache lld pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
    qt6-serialport-dev qt6-connectivity-dev qt6-declarative-dev qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtqml-models
    qml6-module-qtquick-window qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-dialogs qml6-module-qtquick-shapes qml6-module-qtcore
    qml6-module-qt-labs-settings qml6-module-qt-labs-platform qml6-module-qt-labs-folderlistmodel
    qml6-module-qt5compat-graphicaleffects qml6-module-qttest qml6-module-qtquick-localstorage libqt6sql6-sqlite
    qt6-svg-dev qt6-5compat-dev
    libqcustomplot-dev libmbedtls-dev liblzo2-dev zlib1g-dev
    libmd4c-dev libmd4c-html0-dev libmpg123-dev libseccomp-dev
    libbenchmark-dev clang clang-format libclang-rt-14-dev
    mosquitto mosquitto-clients openssl python3 python3-cryptography python3-pandas lame xvfb xauth x11-utils libgl1-mesa-dri
    fonts-dejavu-core fonts-dejavu-extra fonts-roboto-unhinted
    breeze-icon-theme
    abcmidi
)
if [ $# -gt 0 ]; then
    packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

# Another package run (an update the desktop started, Debian's daily job
# after a boot, a second terminal) may hold one of the package manager's
# locks. apt-get waits for the dpkg lock when asked to, but gives up at once
# on the package lists' lock and the archives' lock: it is run again until
# the wait ends, and what it waits for is said once. While it waits for the
# dpkg lock apt-get says so on its standard output every second; that line
# is told once too.
wait_s=${FW_APT_LOCK_WAIT_S:-900}
poll_s=${FW_APT_LOCK_POLL_S:-5}
lock_wait=(-o "DPkg::Lock::Timeout=${wait_s}")
deadline=$((SECONDS + wait_s))
notes=$(mktemp -d)
held=$(mktemp)
rc_file=$(mktemp)
trap 'rm -rf "$notes" "$held" "$rc_file"' EXIT

# Says once per run what lock is waited for. The two streams are read by two
# processes: mkdir is what lets only one of them say it.
tell_wait() {
    local line=$1 lock holder
    lock=$(printf '%s\n' "$line" | grep -oE '(get lock|lock directory) [^ ]+' | head -n1 | awk '{print $NF}')
    lock=${lock%.}
    if [ -n "$lock" ] && mkdir "$notes/${lock//\//_}" 2>/dev/null; then
        holder=$(printf '%s\n' "$line" | grep -oE 'held by process [0-9]+( \([^)]*\))?' | head -n1 || true)
        echo "Waiting for $lock${holder:+ (${holder})}, up to ${wait_s} s (FW_APT_LOCK_WAIT_S)." >&2
    fi
}

# apt-get's error output, less its lines about held locks: those are kept in
# $held, and the first of each lock is told once.
lock_lines() {
    local line
    while IFS= read -r line; do
        case "$line" in
        *"Could not get lock "* | *"Unable to lock directory "*)
            printf '%s\n' "$line" >>"$held"
            tell_wait "$line"
            ;;
        *) printf '%s\n' "$line" >&2 ;;
        esac
    done
}

# apt-get's standard output, less its repeated "Waiting for cache lock" line
# (a terminal sees it rewritten in place, after a carriage return).
wait_lines() {
    local line
    while IFS= read -r line; do
        line=${line##*$'\r'}
        case "$line" in
        "Waiting for cache lock"*) tell_wait "$line" ;;
        *) printf '%s\n' "$line" ;;
        esac
    done
}

run_apt() {
    local rc
    while :; do
        : >"$held"
        set +e
        { { "$@" 2>&1 1>&3 3>&- | lock_lines; echo "${PIPESTATUS[0]}" >"$rc_file"; } 3>&1 | wait_lines; }
        rc=$(cat "$rc_file")
        set -e
        if [ "$rc" -eq 0 ]; then
            return 0
        fi
        if ! grep -qE '^E: (Could not get lock|Unable to lock directory)' "$held" || [ "$SECONDS" -ge "$deadline" ]; then
            cat "$held" >&2
            if [ -s "$held" ]; then
                echo "A package lock was still held after ${wait_s} s (FW_APT_LOCK_WAIT_S); run this again once the other package run has ended." >&2
            fi
            return "$rc"
        fi
        sleep "$poll_s"
    done
}

run_apt $SUDO apt-get "${lock_wait[@]}" update
DEBIAN_FRONTEND=noninteractive run_apt $SUDO apt-get "${lock_wait[@]}" install -y --no-install-recommends "${missing[@]}"
