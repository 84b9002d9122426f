#!/usr/bin/env bash
# Builds drum-eval and scores the guide's hit detection on recorded drums. The drum one-shots
# come from every kit of Debian's hydrogen-drumkits and the General MIDI kits of
# fluid-soundfont-gm rendered by fluidsynth, which also plays the bass and keys; the script
# installs them when they are missing. The generated audio stays
# under build/drum-eval (pass --write-audio to keep the 48 kHz clips as WAV files there).
set -euo pipefail
cd "$(dirname "$0")/../.."

missing=()
for p in hydrogen-drumkits fluidsynth fluid-soundfont-gm; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j3 --target drum-eval
cd build && ./tools/eval/drum-eval --scratch drum-eval "$@"
