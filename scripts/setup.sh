#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs the Debian packages that are
# missing, then configures and builds with a CMake preset.
# Usage: scripts/setup.sh [--programs] [PRESET]   (default: default)
#   --programs  what building and running need, and only the two programs
#               (./run); without it also what the tests need, and everything.
set -euo pipefail

programs_only=false
if [ "${1:-}" = --programs ]; then
    programs_only=true
    shift
fi
preset="${1:-default}"
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Building and running the window and mardo-decode.
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libqt6opengl6-dev libxkbcommon-dev libgl-dev libqcustomplot-dev
    qt6-svg-dev fonts-dejavu-core fonts-liberation
    libcurl4-openssl-dev libsqlite3-dev nlohmann-json3-dev
)
# The tests and benchmarks: GoogleTest, the virtual screen, its driver and a
# window manager, Dire Wolf for the live tests, the package checks, the
# format check.
test_packages=(
    libgtest-dev libbenchmark-dev time direwolf
    xvfb xauth xdotool openbox wmctrl x11-utils
    dpkg-dev fakeroot file lintian desktop-file-utils appstream shared-mime-info xdg-utils
    libfile-mimeinfo-perl
    libssl-dev openssl
    clang-format
)
if [ "$programs_only" = false ]; then
    packages+=("${test_packages[@]}")
fi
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
targets=()
if [ "$programs_only" = true ]; then
    targets=(--target mardo-telemetry mardo-decode)
    # A first configuration, without the test tools, leaves the tests out.
    [ -f build/CMakeCache.txt ] || extra+=(-DMARDO_BUILD_TESTS=OFF)
elif [ "$preset" = default ] && grep -qx 'MARDO_BUILD_TESTS:BOOL=OFF' build/CMakeCache.txt 2>/dev/null; then
    # ./test after ./run: the tools are there now.
    extra+=(-DMARDO_BUILD_TESTS=ON)
fi
cmake --preset "$preset" "${extra[@]}" >/dev/null
cmake --build --preset "$preset" "${targets[@]}"
