#!/usr/bin/env bash
# A module that a Linux host loads beside others must share nothing with them: its dynamic
# symbol table defines the three VST3 entry points and nothing else, and no GNU-unique symbol
# (the dynamic linker would bind those process-wide, to another module's copy).
set -euo pipefail
status=0
for given in "$@"; do
    bundle=$(cd "$given" && pwd)
    so="$bundle/Contents/x86_64-linux/$(basename "$bundle" .vst3).so"
    defined=$(nm -D --defined-only "$so" | awk '{ print $2, $3 }')
    unique=$(awk '$1 == "u"' <<< "$defined")
    names=$(awk '{ print $2 }' <<< "$defined" | sort | tr '\n' ' ')
    if [ -n "$unique" ]; then
        echo "$so defines GNU-unique symbols:"; echo "$unique" | head -n 20; status=1
    fi
    if [ "$names" != "GetPluginFactory ModuleEntry ModuleExit " ]; then
        echo "$so exports $(wc -l <<< "$defined") symbols, not just its entry points:"; echo "$defined" | head -n 20; status=1
    fi
done
[ "$status" = 0 ] && echo "each module exports only GetPluginFactory, ModuleEntry and ModuleExit"
exit "$status"
