#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, and any further packages named on
# the command line, when any is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config lld git ca-certificates
    juce-modules-source juce-tools
    libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libasound2-dev libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libbenchmark-dev fonts-dejavu-core xvfb xauth
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    echo "Installing: ${missing[*]}"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
