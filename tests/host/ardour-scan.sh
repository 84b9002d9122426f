#!/usr/bin/env bash
# Ardour's VST3 scanner, given both bundles, loads them one after the other in one process, as
# Ardour itself does: in either order it must find both plug-ins and exit cleanly.
set -euo pipefail
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
    echo "Ardour's VST3 scanner is not installed (Debian's ardour package): skipped"
    exit 77
fi
effect=$(cd "$1" && pwd)
instrument=$(cd "$2" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for order in "$effect|$instrument" "$instrument|$effect"; do
    output=$(HOME="$home" XDG_CONFIG_HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 \
             timeout 300 "$scanner" -f "${order%%|*}" "${order##*|}" 2>&1) || {
        echo "the scan of ${order%%|*} then ${order##*|} failed:"; echo "$output"; exit 1; }
    for name in "Orlenby PLIVEN" "Orlenby PLIVEN Instrument"; do
        grep -qx "\[Info\]: Found Plugin: $name" <<< "$output" || {
            echo "the scan of ${order%%|*} then ${order##*|} did not find $name:"; echo "$output"; exit 1; }
    done
done
echo "Ardour's scanner finds both plug-ins in one process, in either order"
