#!/usr/bin/env bash
# The layer rule: a file includes only its own layer and those below it. document/ may, of
# engine/, name the unit base type and send messages through the queues, nothing else.
#
# Prints every include that breaks the rule and exits 1 when there is one. Includes that are
# known to break it and wait to be moved are listed in KNOWN; they are reported only when
# they are gone, so the list can be trimmed.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lowest first.
declare -A RANK=(
    [platform]=0
    [document]=1
    [engine]=2
    [parameters]=3 [modules]=3 [media]=3 [gui]=3 [extmodule]=3 [hostedvst]=3
    [plugin]=4
    [tools]=5
)

# The headers of engine/ document/ may include.
DOCUMENT_ENGINE_HEADERS=" engine/message_stream.h engine/ug_base.h "

# "file header" pairs still waiting to be moved below their includer.
KNOWN="
document/container.cpp gui/skin_records.h
document/container.cpp parameters/parameter_cug_xtra.h
document/container.cpp parameters/patch_manager.h
document/control.cpp parameters/patch_manager.h
document/control.h parameters/generic_parameter.h
document/doc_object.cpp parameters/generic_parameter.h
document/doc_object.h parameters/generic_parameter.h
document/doc_object.h parameters/notifier.h
document/module.cpp parameters/generic_parameter.h
document/patch_document.cpp gui/skin_records.h
document/plug.h parameters/features.h
document/plug.h parameters/generic_parameter.h
document/serial_classes.cpp gui/skin_records.h
document/serial_classes.cpp parameters/patch_manager.h
engine/graph_builder.cpp parameters/patch_manager.h
"

status=0
seen_known=""
while IFS= read -r line; do
    file=${line%%:*}
    header=$(sed -E 's/^[^:]*:[0-9]+:#include "([^"]*)".*/\1/' <<<"$line")
    from=${file%%/*}
    to=${header%%/*}
    [[ -n ${RANK[$to]+x} ]] || continue  # not a layer (system or test header)
    if [[ $from == document && $to == engine ]]; then
        [[ $DOCUMENT_ENGINE_HEADERS == *" $header "* ]] && continue
    elif ((RANK[$to] <= RANK[$from])); then
        continue
    fi
    if grep -qxF "$file $header" <<<"$KNOWN"; then
        seen_known+="$file $header"$'\n'
        continue
    fi
    echo "layer rule: ${line%%#*} includes $header"
    status=1
done < <(grep -nH '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
             $(for d in "${!RANK[@]}"; do [[ -d $d ]] && ls "$d"/*.h "$d"/*.cpp 2>/dev/null; done) |
         sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*/:#include /')

# mrouter/ is a module library of its own: of the project it includes the module interface
# header and its own headers, nothing else.
while IFS= read -r line; do
    header=$(sed -E 's/^[^:]*:[0-9]+:#include "([^"]*)".*/\1/' <<<"$line")
    [[ $header == mrouter/* || $header == extmodule/module_interface.h ]] && continue
    [[ -n ${RANK[${header%%/*}]+x} ]] || continue  # not a layer (system header)
    echo "layer rule: ${line%%#*} includes $header (a module library includes only the module interface)"
    status=1
done < <(grep -nH '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' mrouter/*.h mrouter/*.cpp 2>/dev/null |
         sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*/:#include /')

while IFS= read -r known; do
    [[ -z $known ]] && continue
    grep -qxF "$known" <<<"$seen_known" || echo "note: no longer included, drop from KNOWN: $known"
done <<<"$KNOWN"

exit $status
