// The warps that keep time at 48 kHz: one stereo Complex voice (its share of a core and its
// worst block), one Tones voice (at most 3 %), and four Complex layers of a stereo sample,
// transposed, in the effect and in the instrument: starting together on every beat
// (fourComplexLayers; goal: the worst block under 50 % of a 64-frame block) and in steady play
// after their start (fourComplexLayersSteady; goal: the worst block under 25 % of a block at 64
// and at 512 frames). Each reports its worst block as worstBlockPercentOfBlock. The pitch-shift
// bank has its own benchmark (ShiftBankBench).

#include "BlockTiming.h"
#include "ComplexVoice.h"
#include "Engine.h"
#include "GuideRender.h"
#include "SampleData.h"
#include "SampleDecoding.h"
#include "SincBank.h"
#include "TonesVoice.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** A tonal stereo loop: a 220 Hz tone with harmonics, slightly different in each channel. */
std::shared_ptr<pliven::SampleData> tonalLoop (double seconds)
{
    const int frames = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const double phase = 2.0 * M_PI * 220.0 * i / rate;
        const float tone = (float) (0.4 * std::sin (phase) + 0.2 * std::sin (2 * phase) + 0.1 * std::sin (3 * phase));
        buffer.setSample (0, i, tone);
        buffer.setSample (1, i, tone * (float) (0.8 + 0.2 * std::sin (i * 0.0001)));
    }
    return pliven::createSampleData (buffer, rate, rate, 120.0, "loop", false);
}

void complexVoice (benchmark::State& state, float formant, bool compensate)
{
    const auto sample = tonalLoop (4.0);
    auto voice = std::make_unique<pliven::ComplexVoice>();
    voice->prepare (rate);
    voice->start (sample.get(), 0.0, 1.02, 0, sample->frames, sample->frames);
    std::vector<float> l (4096), r (4096);
    benchtiming::measureBlocks (state, rate, (int) state.range (0), [&] (int n)
    {
        for (int at = 0; at < n; at += 256)
            voice->render (l.data() + at, r.data() + at, std::min (256, n - at), 1.02, 3.0f, formant, compensate);
        benchmark::DoNotOptimize (l.data());
    });
}

void oneComplexVoice (benchmark::State& state) { complexVoice (state, 0.0f, false); }
void oneComplexVoiceKeepingFormants (benchmark::State& state) { complexVoice (state, 2.0f, true); }

void oneTonesVoice (benchmark::State& state)
{
    pliven::prepareSincBank();
    const auto sample = tonalLoop (4.0);
    auto voice = std::make_unique<pliven::TonesVoice>();
    std::vector<float> l (4096), r (4096);
    int64_t played = 0;
    benchtiming::measureBlocks (state, rate, (int) state.range (0), [&] (int n)
    {
        if (played == 0 || voice->done())
        {
            voice->start (sample.get(), 0.0, 1.0, sample->frames);
            played = 0;
        }
        for (int at = 0; at < n; at += 256)
            voice->render (l.data() + at, r.data() + at, std::min (256, n - at), 1.0, 3.0f, 57.0f, 0.5f, 2.0f);
        played += n;
        benchmark::DoNotOptimize (l.data());
    });
}

/** Four layers of the stereo loop in an engine of either module, transposed by -3, -1, +1 and
    +3 semitones through the Complex warp: Hit notes together on every beat, or (gateLoops) the
    loop locked to the song under the gate. */
void complexLayers (benchmark::State& state, bool gateLoops)
{
    const bool instrument = state.range (0) != 0;
    const int block = (int) state.range (1);
    auto engine = std::make_unique<pliven::Engine>();
    engine->prepare (rate, block, instrument);
    pliven::ParamSnapshot params;
    auto snapshot = std::make_unique<pliven::RenderSnapshot>();
    snapshot->stepsPerBar = 16;
    snapshot->length = 16;
    const auto sample = tonalLoop (4.0);
    for (int k = 0; k < 4; ++k)
    {
        auto& layer = snapshot->layers[(size_t) k];
        layer.kind = pliven::sourceSample;
        layer.sample = sample;
        layer.start = 0;
        layer.end = sample->frames;
        layer.tempoLocked = gateLoops;
        layer.loopBeats = 8.0;
        for (int step = 0; step < 16; step += 4)
            layer.steps[(size_t) step] = { 1, 4, 1, 0.8f, 0 };
        auto& p = params.layers[(size_t) k];
        p.on = true;
        p.gain = 0.4f;
        p.trig = gateLoops ? 0 : pliven::Engine::trigPattern;
        p.play = gateLoops ? 1 : 3;
        p.warp = 4;
        p.pitch = (float) (2 * k - 3);
        p.formant = 1.0f;
    }
    // The steady loops are timed after their first two seconds, so their start is not counted.
    // Between blocks the spare seeker finishes what it was handed, as it does in real time,
    // where it has a block period and more before the note (outside the timing). Play starts
    // after a tenth of a second of the host's blocks with the transport stopped.
    const auto seekerDone = [&] { engine->spareSeeker.waitUntilAllReturned(); };
    benchguide::renderIdle (*engine, params, *snapshot, block, 0.1, seekerDone);
    benchguide::renderGuideTimed (state, *engine, params, *snapshot, block, seekerDone, gateLoops ? 2.0 : 0.0);
    state.counters["worstBlockPercentOfBlock"] = state.counters["worst_block_share_percent"];
}

void fourComplexLayers (benchmark::State& state) { complexLayers (state, false); }
void fourComplexLayersSteady (benchmark::State& state) { complexLayers (state, true); }

} // namespace

BENCHMARK (oneComplexVoice)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (oneComplexVoiceKeepingFormants)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (oneTonesVoice)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (fourComplexLayers)
    ->ArgNames ({ "instrument", "block" })->ArgsProduct ({ { 0, 1 }, { 64, 512 } })
    ->Unit (benchmark::kMillisecond)->MinTime (4.0);
BENCHMARK (fourComplexLayersSteady)
    ->ArgNames ({ "instrument", "block" })->ArgsProduct ({ { 0, 1 }, { 64, 512 } })
    ->Unit (benchmark::kMillisecond)->Iterations (8);
