#!/usr/bin/env bash
# Runs the whole test suite: a Release build with every test (the editor's on a virtual X
# display), the VST3 SDK validator and pluginval on both modules, then the core library and its
# unit and engine tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

# Ardour's VST3 scanner loads both modules in one process, as a real host does (tests/host).
tools/install-deps.sh ardour

jobs=$(nproc)
export XDG_CONFIG_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
xvfb-run -a ctest --test-dir build -j"$jobs" --output-on-failure --timeout 600

# The two validators, prebuilt: the SDK's conformance tests, and pluginval at its strictest with
# its editor tests. They come from $PLIVEN_VALIDATORS or from beside the clone; a clone without
# them skips this step, saying so, but CI never does.
validators=""
for folder in "${PLIVEN_VALIDATORS:-}" ../shared/tools/validators; do
    if [ -n "$folder" ] && [ -x "$folder/vst3-validator" ] && [ -x "$folder/pluginval" ]; then
        validators="$folder"
        break
    fi
done
if [ -z "$validators" ]; then
    if [ "${CI:-}" = "true" ]; then
        echo "error: no VST3 validators: neither \$PLIVEN_VALIDATORS nor ../shared/tools/validators holds vst3-validator and pluginval" >&2
        exit 1
    fi
    echo "Skipping the VST3 SDK validator and pluginval: set PLIVEN_VALIDATORS to a folder holding the vst3-validator and pluginval programs to run them."
else
    for bundle in "build/PlivenEffect_artefacts/Release/VST3/Orlenby Pliven.vst3" \
                  "build/PlivenInstrument_artefacts/Release/VST3/Orlenby Pliven Instrument.vst3"; do
        "$validators/vst3-validator" -e "$bundle"
        xvfb-run -a "$validators/pluginval" --strictness-level 10 --validate-in-process \
            --timeout-ms 600000 --validate "$bundle"
    done
fi

# Optimised lightly and with line tables only: the sanitizers still name every line, and the
# build takes little more than half the time of -O2 -g.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIVEN_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build build-sanitize -j"$jobs" --target pliven_checks
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize -j"$jobs" --output-on-failure --timeout 900 -L "unit|engine|fuzz"
