#!/usr/bin/env bash
# Builds the unit, engine and host tests with ThreadSanitizer (our code, the JUCE modules, the
# test host and the plug-in modules it loads) and runs them, several at a time, so that host
# processes run side by side while each module's own message thread runs its timers. A race
# fails the process that saw it (ThreadSanitizer's exit code), and with it the test. Extra
# arguments go to ctest, for example: tools/tsan.sh -R HostThread --repeat until-fail:10
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

jobs="${PLIVEN_JOBS:-$(nproc)}"
export XDG_CONFIG_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

# Optimised lightly, with line tables for the reports.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIVEN_TSAN=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build build-tsan -j"$jobs" --target pliven_checks
# Ardour's scanner is not instrumented: it cannot load an instrumented module (the ThreadSanitizer
# runtime needs static TLS that a dlopen cannot give), so its scan test runs only in the plain build.
# The instrumented host runs several times slower: its editor waits (ticks, repaints after a click)
# are stretched to match.
PLIVEN_HOST_WAIT_SCALE=4 TSAN_OPTIONS="second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    xvfb-run -a ctest --test-dir build-tsan -j"$jobs" --output-on-failure --timeout 1800 -L "unit|engine|host" \
    -E "^host_ArdourScan$" "$@"
