#!/usr/bin/env bash
# The checks that need the sanitizer build: a short soak and a few seconds of
# each fuzz target, all under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer. Installs clang and its runtime when missing,
# builds into build-san/ (or $QIV_SAN_BUILD_DIR) and runs the CTest entries
# labelled soak and fuzz there. The long runs are in the README (testing).
set -euo pipefail
cd "$(dirname "$0")/.."

# The soak links the headless host's library, so the tools are configured
# too: fxhost's label font and stb among them.
tools/install-missing.sh clang libclang-rt-14-dev cmake ninja-build pkg-config libglew-dev \
  libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libpng-dev libstb-dev fonts-dejavu-extra

build="${QIV_SAN_BUILD_DIR:-build-san}"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQIV_FUZZ=ON -DQIV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target QivGlorp qiv_soak fuzz_shader_text fuzz_plugmain fuzz_plugmain_gl \
  fuzz_differential_gl
ctest --test-dir "$build" --output-on-failure --no-tests=error -L 'soak|fuzz'
