#!/bin/sh
# Installs what is missing, builds, lays out a fresh program folder and starts
# the program in it. The folder is ./program (or $PROGRAM_DIR); an existing
# folder is kept as it is, so a second run keeps its data.
set -e
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
dir=${PROGRAM_DIR:-$root/program}
"$build/app/shopsetup" "$dir"
cd "$dir"
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ] && [ -z "$QT_QPA_PLATFORM" ]; then
    exec xvfb-run -a "$build/app/shopbooks" "$@"
fi
exec "$build/app/shopbooks" "$@"
