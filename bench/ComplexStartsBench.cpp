// Complex notes starting in the engine at 48 kHz: one layer whose Complex note starts on every
// beat, and four Complex layers whose notes start in the same block, in the effect and in the
// instrument. Reports the real-time share and the worst block at 64, 128 and 512-sample host
// blocks, five runs each.
//
// Goals: the worst block under 50 % of a 64-sample block and under 25 % of a 512-sample one;
// the real-time share no higher than the Complex voices' own.

#include "Engine.h"
#include "GuideRender.h"
#include "SampleDecoding.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>

namespace
{
using namespace pliven;
using benchguide::rate;

/** Two seconds of a stereo tone with harmonics that decays like a struck note. */
std::shared_ptr<SampleData> struckTone()
{
    const int frames = (int) (2.0 * rate);
    juce::AudioBuffer<float> buffer (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const double phase = 2.0 * M_PI * 196.0 * i / rate;
        const float decay = (float) std::exp (-i / (0.6 * rate));
        const float tone = decay * (float) (0.4 * std::sin (phase) + 0.2 * std::sin (2 * phase) + 0.1 * std::sin (3 * phase));
        buffer.setSample (0, i, tone);
        buffer.setSample (1, i, 0.9f * tone);
    }
    return createSampleData (buffer, rate, rate, 120.0, "note", false);
}

void complexStarts (benchmark::State& state)
{
    const int layers = (int) state.range (0);
    const bool instrument = state.range (1) != 0;
    const int block = (int) state.range (2);

    auto engine = std::make_unique<Engine>();
    engine->prepare (rate, block, instrument);
    ParamSnapshot params;
    RenderSnapshot snapshot;
    snapshot.stepsPerBar = 16;
    snapshot.length = 16;
    const auto sample = struckTone();
    for (int k = 0; k < layers; ++k)
    {
        // A Hit note on every beat, transposed so that the Complex warp does the work.
        auto& layer = snapshot.layers[(size_t) k];
        layer.kind = sourceSample;
        layer.sample = sample;
        layer.start = 0;
        layer.end = sample->frames;
        for (int s = 0; s < 16; s += 4)
            layer.steps[(size_t) s] = { 1, 4, 1, 0.8f, 0 };
        auto& lp = params.layers[(size_t) k];
        lp.on = true;
        lp.trig = Engine::trigPattern;
        lp.play = 3;
        lp.warp = 4;
        lp.pitch = (float) (2 * k - 3);
        lp.gain = 0.4f;
    }
    // Between blocks the spare seeker finishes what it was handed, as it does in real time,
    // where it has a block period and more before the note (outside the timing). Play starts
    // after a tenth of a second of the host's blocks with the transport stopped.
    const auto seekerDone = [&] { engine->spareSeeker.waitUntilAllReturned(); };
    benchguide::renderIdle (*engine, params, snapshot, block, 0.1, seekerDone);
    benchguide::renderGuideTimed (state, *engine, params, snapshot, block, seekerDone);
}
BENCHMARK (complexStarts)
    ->ArgNames ({ "layers", "instrument", "block" })
    ->ArgsProduct ({ { 1, 4 }, { 0, 1 }, { 64, 128, 512 } })
    ->Repetitions (5)->Unit (benchmark::kMillisecond)->MinTime (2.0);
} // namespace
