#!/bin/sh
# Checks (--check) or applies the house format (.clang-format) to the tracked
# C++ files of the tree.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
list_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -- '*.cpp' '*.h'
    else
        find . -path './build*' -prune -o -path ./program -prune -o \
            \( -name '*.cpp' -o -name '*.h' \) -print
    fi
}
if [ "$1" = "--check" ]; then
    list_sources | xargs -r clang-format --dry-run -Werror
    echo "format: the C++ files follow .clang-format"
else
    list_sources | xargs -r clang-format -i
fi
