#!/usr/bin/env bash
# Fails when a host source includes a folder above its own layer, or a foreign library's header
# outside the one folder that may touch it. Tests count: a test includes what its folder may.
#   check_layers.sh [src-folder]
set -uo pipefail
src=${1:-"$(dirname "$0")/../src"}

# The layers, bottom up, and which of our folders each folder may include besides itself.
declare -A MAY_USE=(
    [base]=""
    [files]="base"
    [local_db]="base"
    [secure_store]="base"
    [http]="base files"
    [shell]="base files http local_db"
    [updater]="base http"
    [app]="base files http local_db secure_store shell updater"
)
ROOT_MAY_USE="app"  # main.cpp

# Foreign headers (by the start of their include path) and the folder that alone may include them.
FOREIGN=(
    "gtk/ shell"
    "gdk/ shell"
    "webkit2/ shell"
    "libsoup/ shell"
    "curl/ http"
    "libsecret/ secure_store"
    "sqlite3.h shell/sql"
)

failures=0
refuse() {
    echo "$1" >&2
    failures=$((failures + 1))
}

for dir in "$src"/*/; do
    folder=$(basename "$dir")
    [[ -v MAY_USE[$folder] ]] || refuse "src/$folder/ is in no layer: give it one in tools/check_layers.sh"
done

while IFS= read -r -d '' file; do
    relative=${file#"$src"/}
    if [[ $relative == */* ]]; then
        folder=${relative%%/*}
        allowed=${MAY_USE[$folder]-}
    else
        folder=""
        allowed=$ROOT_MAY_USE
    fi
    line_number=0
    while IFS= read -r line; do
        line_number=$((line_number + 1))
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
        quote=${BASH_REMATCH[1]}
        target=${BASH_REMATCH[2]}
        where="src/$relative:$line_number"
        if [[ $quote == '"' && $target == */* ]]; then
            used=${target%%/*}
            [[ -v MAY_USE[$used] ]] || continue
            [[ $used == "$folder" ]] && continue
            if [[ " $allowed " != *" $used "* ]]; then
                listed=""
                for name in $allowed; do listed+="${listed:+, }$name/"; done
                refuse "$where: ${folder:-src}/ may include ${listed:-none of our folders}, not $used/ (\"$target\")"
            fi
        elif [[ $quote == '<' ]]; then
            for rule in "${FOREIGN[@]}"; do
                prefix=${rule% *}
                owner=${rule#* }
                [[ $target == "$prefix"* ]] || continue
                [[ $relative == "$owner"/* ]] || refuse "$where: <$target> is included only under src/$owner/"
            done
        fi
    done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if ((failures > 0)); then
    echo "$failures include(s) cross the host's layers" >&2
    exit 1
fi
