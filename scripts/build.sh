#!/bin/sh
# Configures and builds into build/ (or $BUILD_DIR) in parallel; further
# arguments go to the configure step (e.g. -DHOUSE_SANITIZE=ON).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
launcher=""
if command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} $launcher "$@" >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}"
