#!/usr/bin/env bash
# The layer check against small trees of one file each: what it must refuse and what it must let
# through.
set -uo pipefail
check="$(dirname "$0")/check_layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | its include line | expected: "pass", or a piece of the refusal
CASES=(
    'files/a.h|#include "shell/dialogs.h"|files/ may include base/, not shell/'
    'shell/a_test.cpp|#include "app/permissions.h"|shell/ may include base/, files/, http/, local_db/, not app/'
    'base/a.h|#include "http/url.h"|base/ may include none of our folders, not http/'
    'local_db/a.h|  #  include "shell/sql/service.h"|local_db/ may include base/, not shell/'
    'app/run.cpp|#include <gtk/gtk.h>|<gtk/gtk.h> is included only under src/shell/'
    'files/a.cpp|#include <curl/curl.h>|<curl/curl.h> is included only under src/http/'
    'shell/a.cpp|#include <sqlite3.h>|<sqlite3.h> is included only under src/shell/sql/'
    'main.cpp|#include "shell/shell.h"|src/ may include app/, not shell/'
    'extra/a.h|#include "base/result.h"|src/extra/ is in no layer'
    'shell/a.cpp|#include <webkit2/webkit2.h>|pass'
    'shell/sql/a.cpp|#include <sqlite3.h>|pass'
    'shell/a.cpp|#include "http/url.h"|pass'
    'http/a.cpp|#include "files/approved_files.h"|pass'
    'app/a.cpp|#include "secure_store/commands.h"|pass'
    'files/a.cpp|#include "files/dialogs.h"|pass'
    'main.cpp|#include "app/run.h"|pass'
    'base/a.h|#include <string>|pass'
    'files/a.cpp|// #include "shell/dialogs.h" in a comment|pass'
)

failed=0
for entry in "${CASES[@]}"; do
    IFS='|' read -r file include expected <<<"$entry"
    tree="$work/case"
    rm -rf "$tree"
    mkdir -p "$tree/$(dirname "$file")" "$tree/base"
    printf '#pragma once\n%s\n' "$include" >"$tree/$file"
    output=$("$check" "$tree" 2>&1)
    status=$?
    if [[ $expected == pass ]]; then
        if ((status != 0)); then
            echo "FAIL: $file with '$include' was refused: $output"
            failed=1
        fi
    elif ((status == 0)) || [[ $output != *"$expected"* ]]; then
        echo "FAIL: $file with '$include' gave status $status and: $output"
        echo "      expected a refusal naming: $expected"
        failed=1
    fi
done
exit $failed
