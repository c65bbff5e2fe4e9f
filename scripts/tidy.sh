#!/usr/bin/env bash
# clang-tidy's bug-prone checks (.clang-tidy) over every host source the build compiles, as
# compile_commands.json lists them. Any finding fails the run.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${1:-build}")
JOBS=${JOBS:-$(nproc)}

# Our sources only: not the generated tables in the build folder.
run-clang-tidy -p "$BUILD_DIR" -j "$JOBS" -quiet "^$PWD/(src|tools)/" >"$BUILD_DIR/tidy.log" 2>&1
status=$?
# The findings, without the per-file command lines and counts of suppressed warnings.
sed 's/\x1b\[[0-9;]*m//g' "$BUILD_DIR/tidy.log" | grep -vE '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|Suppressed [0-9]+ warnings|Use -header-filter|Use -system-headers)' || true
if ((status != 0)); then
    echo "clang-tidy found the faults above (the whole log: $BUILD_DIR/tidy.log)" >&2
fi
exit $status
