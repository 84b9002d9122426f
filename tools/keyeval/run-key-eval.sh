#!/usr/bin/env bash
# Builds key-eval and scores the key the sample analysis names on tonal phrases in every major
# and minor key: chords, progressions, melodies, a bass line under chords, broken chords and a
# low line, on instruments of fluid-soundfont-gm rendered by fluidsynth from MIDI files the tool
# writes; the script installs both when they are missing. The rendered audio stays under
# build/key-eval. Pass --lines FILE to keep every clip's key, class, bars, tempo and root.
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/install-deps.sh fluidsynth fluid-soundfont-gm

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j3 --target key-eval
cd build && ./tools/keyeval/key-eval --scratch key-eval "$@"
