// The warps that keep time at 48 kHz: one stereo Complex voice (goal: at most 12 % of a core),
// one Tones voice (at most 3 %), and four Complex layers looping at once (at most 50 %, worst
// block under half its duration). The pitch-shift bank has its own benchmark (ShiftBankBench).

#include "BlockTiming.h"
#include "ComplexVoice.h"
#include "EngineRecords.h"
#include "LayerBlock.h"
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

void fourComplexLayers (benchmark::State& state)
{
    pliven::prepareSincBank();
    auto snapshot = std::make_unique<pliven::RenderSnapshot>();
    pliven::ParamSnapshot params;
    const auto sample = tonalLoop (4.0);
    std::vector<std::unique_ptr<pliven::LayerBlock>> blocks;
    for (int k = 0; k < 4; ++k)
    {
        auto& layer = snapshot->layers[(size_t) k];
        layer.kind = pliven::sourceSample;
        layer.sample = sample;
        layer.start = 0;
        layer.end = sample->frames;
        layer.tempoLocked = true;
        layer.loopBeats = 8.0;
        auto& p = params.layers[(size_t) k];
        p.on = true;
        p.gain = 0.5f;
        p.play = 1;
        p.warp = 4;
        p.trig = 0;
        p.pitch = (float) (k - 2);
        p.formant = 1.0f;
        blocks.push_back (std::make_unique<pliven::LayerBlock>());
        blocks.back()->resetToIdle (144);
        blocks.back()->prepareEngines (rate);
    }
    pliven::BlockTiming timing;
    timing.length = 1LL << 50;
    timing.samplesPerBeat = rate * 60.0 / 125.0;   // the loop is recorded at 120: speed != 1
    timing.playing = true;
    std::vector<float> busL (4096), busR (4096);
    int64_t clock = 0;
    benchtiming::measureBlocks (state, rate, (int) state.range (0), [&] (int n)
    {
        for (int offset = 0; offset < n; offset += 256)
        {
            const int len = std::min (256, n - offset);
            for (int k = 0; k < 4; ++k)
            {
                const auto ctx = pliven::makeLayerContext (k, params, snapshot.get(), rate, -1);
                blocks[(size_t) k]->render (ctx, clock + offset, len, timing, busL.data(), busR.data());
            }
        }
        clock += n;
        benchmark::DoNotOptimize (busL.data());
    });
}

} // namespace

BENCHMARK (oneComplexVoice)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (oneComplexVoiceKeepingFormants)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (oneTonesVoice)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (fourComplexLayers)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
