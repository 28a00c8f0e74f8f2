#!/usr/bin/env bash
# Installs the distribution packages that building and testing Relvex need, when they are
# missing. Safe to run again: it does nothing on a machine that has them all.
set -euo pipefail

packages=(
    g++ make cmake pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev zlib1g-dev
    libbenchmark-dev
    xvfb xauth fonts-dejavu-core
    qttranslations5-l10n
    poppler-utils
    libreoffice-calc-nogui
)

# The full LibreOffice Calc serves the tests as well as the one without a GUI, and the two
# conflict: installing one would remove the other.
declare -A also_served_by=(
    [libreoffice-calc-nogui]=libreoffice-calc
)

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${packages[@]}"; do
    if ! installed "$p" && ! { [ -n "${also_served_by[$p]:-}" ] && installed "${also_served_by[$p]}"; }; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
