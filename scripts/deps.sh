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
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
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
