#!/usr/bin/env bash
# Fresh Debian 12 machine to a demo: installs what is missing, builds both modules in Release,
# installs them into ~/.vst3 and renders a short demo through the effect with the test host.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target PlivenEffect_VST3 PlivenInstrument_VST3 pliven-host make-demo

mkdir -p ~/.vst3
for bundle in "build/PlivenEffect_artefacts/Release/VST3/Orlenby Pliven.vst3" \
              "build/PlivenInstrument_artefacts/Release/VST3/Orlenby Pliven Instrument.vst3"; do
    rm -rf ~/.vst3/"$(basename "$bundle")"
    cp -R "$bundle" ~/.vst3/
done
echo "Installed into ~/.vst3: Orlenby Pliven.vst3, Orlenby Pliven Instrument.vst3"

mkdir -p out
build/tools/demo/make-demo out/demo-guide.wav out/demo-state.pliven
build/tools/host/pliven-host render ~/.vst3/"Orlenby Pliven.vst3" --state-in out/demo-state.pliven \
    --in out/demo-guide.wav --out out/demo.wav --tempo 120 --playing
echo "Demo rendered: out/demo.wav (the guide: out/demo-guide.wav; a clap layered on its snares, a sub on its kicks)"
