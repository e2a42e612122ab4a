#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite.
set -e
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/build.sh"
cd "${BUILD_DIR:-$root/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300
