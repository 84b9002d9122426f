// Layer voices at 48 kHz: four Repitch layers with eight overlapping voices each read at speed 4
// (the longest sinc kernel), and four tempo-locked Beats loops. Reports the share of real time
// one core spends and the worst single host block. Goal: under 5 % of one core for the
// four-layer Repitch case.

#include "BlockTiming.h"
#include "EngineRecords.h"
#include "LayerBlock.h"
#include "SampleData.h"
#include "SincBank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Both channels get deterministic noise from a linear congruential generator with a fixed seed, so
// every run reads the same data. Each sample takes bits 8 to 23 of the state, divided by 65536
// into [0, 1) and shifted into [-0.5, 0.5).
std::shared_ptr<pliven::SampleData> noiseSample (int frames)
{
    auto s = std::make_shared<pliven::SampleData>();
    s->frames = frames;
    s->left.resize ((size_t) frames);
    s->right.resize ((size_t) frames);
    uint32_t x = 1234567u;
    for (int i = 0; i < frames; ++i)
    {
        x = x * 1664525u + 1013904223u;
        s->left[(size_t) i] = (float) ((x >> 8) & 0xffff) / 65536.0f - 0.5f;
        x = x * 1664525u + 1013904223u;
        s->right[(size_t) i] = (float) ((x >> 8) & 0xffff) / 65536.0f - 0.5f;
    }
    s->defaultPlay = 3;
    s->defaultWarp = 1;
    return s;
}

struct Layers
{
    std::unique_ptr<pliven::RenderSnapshot> snapshot = std::make_unique<pliven::RenderSnapshot>();
    pliven::ParamSnapshot params;
    std::vector<std::unique_ptr<pliven::LayerBlock>> blocks;
    pliven::BlockTiming timing;
    bool beats = false;
    int64_t clock = 0;
    std::vector<float> busL = std::vector<float> (512), busR = std::vector<float> (512);

    explicit Layers (bool beatLoops) : beats (beatLoops)
    {
        pliven::prepareSincBank();
        // All four layers share one sample. Beats loops get 96000 frames, which is 2 s at 48 kHz.
        // Repitch layers get 48000 * 40 = 1,920,000 frames.
        auto sample = noiseSample (beats ? 96000 : (int) rate * 40);
        for (int k = 0; k < 4; ++k)
        {
            auto& layer = snapshot->layers[(size_t) k];
            layer.kind = pliven::sourceSample;
            layer.sample = sample;
            layer.start = 0;
            layer.end = sample->frames;
            layer.tempoLocked = beats;
            layer.loopBeats = 4.0;
            layer.sliceCount = beats ? 8 : 1;
            for (int i = 0; i < layer.sliceCount; ++i)
                layer.slices[(size_t) i] = i * (sample->frames / layer.sliceCount);
            auto& p = params.layers[(size_t) k];
            p.on = true;
            p.gain = 0.5f;
            p.tone = 0.3f;
            // The pans run -0.5, -0.2, 0.1 and 0.4 across the four layers.
            p.pan = -0.5f + 0.3f * (float) k;
            p.play = beats ? 1 : 3;
            p.warp = beats ? 2 : 1;
            p.trig = beats ? 0 : 1;
            p.pitch = beats ? 0.0f : 24.0f;   // speed 4
            blocks.push_back (std::make_unique<pliven::LayerBlock>());
            blocks.back()->resetToIdle (144);
        }
        timing.start = 0;
        // A length of 2^50 samples lies far beyond any run, so the timeline never reaches its end
        // while measuring.
        timing.length = 1LL << 50;
        // 48000 * 60 / 125 gives 23040 samples per beat.
        timing.samplesPerBeat = rate * 60.0 / 125.0;   // the loop is recorded at 120: ratio != 1
        // The transport plays only in the Beats case; the Repitch voices are started by noteOn
        // instead.
        timing.playing = beats;
    }

    // Splits the host block into chunks of at most 256 samples. For Repitch, each layer is topped
    // up to eight voices at the start of every chunk. For Beats, the chunk shrinks to the smallest
    // chunkLimit of the four layers. For example, n = 512 in the Repitch case gives two chunks of
    // 256.
    void block (int n)
    {
        int offset = 0;
        while (offset < n)
        {
            const int64_t t = clock + offset;
            int len = std::min (256, n - offset);
            for (int k = 0; k < 4; ++k)
            {
                const auto ctx = pliven::makeLayerContext (k, params, snapshot.get(), rate, -1);
                auto& b = *blocks[(size_t) k];
                if (! beats)
                    while (b.activeVoiceCount() < 8)   // keep eight voices overlapping
                        b.noteOn (ctx, -1, 0, 1.0f, -1, t, &timing, -1);
                else
                    len = std::min (len, b.chunkLimit (ctx, timing, t));
            }
            // If a chunkLimit comes back as 0 or less, len becomes 1 so that offset still advances
            // and the loop ends.
            len = std::max (len, 1);
            // Only the first len samples are cleared and rendered. The 512-sample buses always
            // cover a chunk, since len never exceeds 256.
            std::fill (busL.begin(), busL.begin() + len, 0.0f);
            std::fill (busR.begin(), busR.begin() + len, 0.0f);
            for (int k = 0; k < 4; ++k)
            {
                const auto ctx = pliven::makeLayerContext (k, params, snapshot.get(), rate, -1);
                blocks[(size_t) k]->render (ctx, t, len, timing, busL.data(), busR.data());
            }
            // Keeps the compiler from discarding the rendered output.
            benchmark::DoNotOptimize (busL.data());
            offset += len;
        }
        // The clock advances by the whole host block, so the next call continues from where this
        // one ended.
        clock += n;
    }
};

void run (benchmark::State& state, bool beats)
{
    // One Layers object, with its voices and clock, lives through every block that measureBlocks
    // asks for. Its block size is the benchmark argument.
    Layers layers (beats);
    benchtiming::measureBlocks (state, rate, (int) state.range (0), [&] (int n) { layers.block (n); });
}

void fourRepitchLayersEightVoicesSpeed4 (benchmark::State& state) { run (state, false); }
void fourBeatsLoops (benchmark::State& state) { run (state, true); }
} // namespace

// Each case runs with 64-sample and 512-sample host blocks.
BENCHMARK (fourRepitchLayersEightVoicesSpeed4)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (fourBeatsLoops)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
