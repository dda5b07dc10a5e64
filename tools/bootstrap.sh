#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then
# configures and builds everything into build/ (or $QIV_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libglew-dev libegl-dev libgl-dev
          libgl1-mesa-dri libegl-mesa0 libpng-dev libgtest-dev libbenchmark-dev
          libstb-dev fonts-dejavu-core fonts-dejavu-extra libglfw3-dev libimgui-dev xvfb xauth ffmpeg pandoc
          mesa-vulkan-drivers libvulkan-dev glslang-tools pngquant e2fsprogs util-linux)
# (e2fsprogs: chattr, util-linux: setpriv, for the tests of outputs that
# cannot be replaced or written.)
tools/install-missing.sh "${packages[@]}"

build="${QIV_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
