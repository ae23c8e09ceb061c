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

# Another install (an update run by the desktop, a second terminal) may hold
# the package manager's lock: wait for it instead of failing at once.
lock_wait=(-o "DPkg::Lock::Timeout=${FW_APT_LOCK_WAIT_S:-900}")
$SUDO apt-get "${lock_wait[@]}" update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${lock_wait[@]}" install -y --no-install-recommends "${missing[@]}"
