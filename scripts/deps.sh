#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Trellowind need, and only those
# that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config python3 time strace
    qt6-base-dev qt6-base-dev-tools libgl-dev libzip-dev libzstd-dev
    libqt6svg6 fonts-liberation
    qt6-qpa-plugins xvfb x11-utils libx11-6
    desktop-file-utils appstream dpkg-dev pkexec polkitd systemd
    clang clang-format clang-tidy lld
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
