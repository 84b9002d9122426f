#!/usr/bin/env bash
# Builds drum-eval and scores the guide's hit detection on recorded drums. The drum one-shots
# come from every kit of Debian's hydrogen-drumkits and the General MIDI kits of
# fluid-soundfont-gm rendered by fluidsynth, which also plays the bass and keys; the script
# installs them when they are missing. The generated audio stays
# under build/drum-eval (pass --write-audio to keep the 48 kHz clips as WAV files there).
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/install-deps.sh hydrogen-drumkits fluidsynth fluid-soundfont-gm

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j3 --target drum-eval
cd build && ./tools/eval/drum-eval --scratch drum-eval "$@"
