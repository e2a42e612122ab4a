#!/bin/sh
# Installs what is missing, checks the format of the tracked C++ files, then
# builds and runs the whole test suite twice: in build/ (or $BUILD_DIR) and,
# with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/ (or
# $ASAN_BUILD_DIR). Any failure, sanitizer finding included, fails the run.
set -e
root=$(cd "$(dirname "$0")" && pwd)
jobs=${JOBS:-$(nproc)}
"$root/scripts/setup.sh"
"$root/scripts/format.sh" --check

start=$(date +%s)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build JOBS=$jobs "$root/scripts/build.sh"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 300)
echo "test.sh: build and suite in $(($(date +%s) - start)) s"

start=$(date +%s)
asan=${ASAN_BUILD_DIR:-$root/build-asan}
# Line tables only (-g1): sanitizer reports keep files and lines, and the
# folder stays small.
BUILD_DIR=$asan JOBS=$jobs "$root/scripts/build.sh" -DHOUSE_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
# A finding ends the test with a failure: ASan and LSan exit non-zero,
# UBSan halts at its first report.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
(cd "$asan" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 300)
echo "test.sh: sanitizer build and suite in $(($(date +%s) - start)) s"
