#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs the Debian packages the build
# needs when any is missing, then configures and builds with a CMake preset.
# Usage: scripts/setup.sh [PRESET]   (default: default)
set -euo pipefail

preset="${1:-default}"
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libqt6opengl6-dev libxkbcommon-dev libgl-dev libqcustomplot-dev
    libgtest-dev libbenchmark-dev time direwolf
    xvfb xauth xdotool fonts-dejavu-core fonts-liberation
    qt6-svg-dev
    dpkg-dev fakeroot file lintian desktop-file-utils appstream shared-mime-info xdg-utils
    libfile-mimeinfo-perl
    libcurl4-openssl-dev libsqlite3-dev libssl-dev openssl nlohmann-json3-dev
)
if [ "$preset" = fuzz ]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cd "$top"
extra=()
if [ "${CI:-}" = true ]; then
    extra+=(-DMARDO_WERROR=ON)
fi
cmake --preset "$preset" "${extra[@]}" >/dev/null
cmake --build --preset "$preset"
