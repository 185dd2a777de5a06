#!/usr/bin/env bash
# Installs everything the build, the tests and the demo render need on Debian 12.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git
    clang libclang-rt-14-dev
    juce-modules-source juce-tools lv2-dev
    librubberband-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev
    libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev libcurl4-gnutls-dev
    libflac-dev libvorbis-dev libjpeg-dev libpng-dev libgtk-3-dev
    sox espeak-ng xvfb xauth imagemagick xdotool
    libjack-jackd2-dev jackd2
    lilv-utils desktop-file-utils dpkg-dev
    fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
