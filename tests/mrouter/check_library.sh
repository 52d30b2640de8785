#!/usr/bin/env bash
# A module library as md_vst needs it: it exports the interface's entries and nothing else,
# and it needs nothing but the C runtime (no part of md_vst, no C++ runtime).
#
# Usage: check_library.sh LIBRARY ENTRY...   Prints what is wrong and exits 1, else exits 0.
set -euo pipefail
library=$1
shift
status=0

exported=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [[ $exported != "$expected" ]]; then
    echo "exports: expected [$(echo $expected)], found [$(echo $exported)]"
    status=1
fi

while read -r needed; do
    case $needed in
        libc.so.*|ld-linux*|linux-vdso*) ;;
        *) echo "needs $needed"; status=1 ;;
    esac
done < <(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

# Undefined symbols must come from the C runtime: versioned GLIBC names or weak hooks.
while read -r kind name; do
    [[ $kind == w ]] && continue
    [[ $name == *@GLIBC_* ]] && continue
    echo "uses $name"
    status=1
done < <(nm -D --undefined-only "$library" | awk '{print $1, $2}')

exit $status
