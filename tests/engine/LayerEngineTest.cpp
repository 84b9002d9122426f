// Layers rendered through the whole engine: guide hits and notes start voices on their exact
// output sample, band filters, Gate layers following notes, tempo-locked loops, and safety.

#include "ClickLoop.h"
#include "EngineTestKit.h"
#include "LayerBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <sstream>

namespace layerenginetest
{

using namespace enginetest;

namespace
{
// Sample rate for every rig and buffer in this file; at 48 kHz, 24000 samples is half a second and
// 3840 samples is 80 ms.
constexpr double rate = 48000.0;

// Wraps a mono buffer as a stereo sample with identical channels, frame count taken from the
// buffer size and peak fixed at 1.
std::shared_ptr<SampleData> sampleOf (std::vector<float> v)
{
    auto s = std::make_shared<SampleData>();
    s->frames = (int32_t) v.size();
    s->left = v;
    // Left has already taken its copy, so moving the buffer into right is only correct in this
    // order; swapping the two lines would leave left empty.
    s->right = std::move (v);
    s->defaultPlay = 3;
    s->defaultWarp = 1;
    s->peak = 1.0f;
    return s;
}

// Builds a rectangular click of `width` samples at `level` followed by silence up to `frames`; the
// defaults give 64 samples of 0.3 in a 0.1 s sample.
std::shared_ptr<SampleData> clickSample (float level = 0.3f, int width = 64, int frames = 4800)
{
    std::vector<float> v ((size_t) frames, 0.0f);
    for (int i = 0; i < width; ++i)
        v[(size_t) i] = level;
    return sampleOf (v);
}

// Makes layer 0 a sample source with a single slice spanning the whole sample; every other layer
// keeps its default state.
std::unique_ptr<RenderSnapshot> snapshotWith (std::shared_ptr<SampleData> sample)
{
    auto snap = std::make_unique<RenderSnapshot>();
    auto& layer = snap->layers[0];
    layer.kind = sourceSample;
    layer.start = 0;
    layer.end = sample->frames;
    layer.sliceCount = 1;
    // The frame count is read above, before the pointer is moved away here.
    layer.sample = std::move (sample);
    return snap;
}

// Switches every layer off, then enables only layer 0 at unit gain, full length and a 0.5 ms
// attack, so each test hears exactly one layer; the trigger defaults to the guide.
ParamSnapshot oneLayer (int play, int trig = Engine::trigGuide)
{
    ParamSnapshot p;
    for (auto& l : p.layers)
        l.on = false;
    auto& l = p.layers[0];
    l.on = true;
    l.gain = 1.0f;
    l.play = play;
    l.warp = 1;
    l.trig = trig;
    l.length = 1.0f;
    l.attack = 0.0005f;
    return p;
}

/** A snapshot whose layer 0 is a song-locked one-bar loop (96000 frames) sliced on its beats. */
std::unique_ptr<RenderSnapshot> oneBarLoopSlicedOnBeats (std::vector<float> loop)
{
    auto snap = snapshotWith (sampleOf (std::move (loop)));
    auto& layer = snap->layers[0];
    layer.tempoLocked = true;
    layer.loopBeats = 4.0;
    layer.sliceCount = 4;
    // Slice starts at 0, 24000, 48000 and 72000, one per beat of the 96000-frame bar.
    for (int i = 0; i < 4; ++i)
        layer.slices[(size_t) i] = i * 24000;
    return snap;
}

/** The layers' part of an effect's output: the same input rendered with the layer on and off. */
std::vector<float> layerPart (const std::vector<float>& guide, const ParamSnapshot& params, const RenderSnapshot* snap,
                              int block = 512)
{
    // Two separate rigs get the same guide, parameters and snapshot, differing only in layer 0
    // being on; subtracting the off render leaves just what the layer adds to the output.
    Rig on, off;
    on.params = params;
    on.snapshot = snap;
    off.params = params;
    off.params.layers[0].on = false;
    off.snapshot = snap;
    auto a = on.renderSignal (guide, block);
    auto b = off.renderSignal (guide, block);
    // Both renders come from the same guide and block size, so the vectors have the same length.
    for (size_t i = 0; i < a.size(); ++i)
        a[i] -= b[i];
    return a;
}

// Largest absolute jump between neighbouring samples from `from` onward, used to detect clicks;
// starting at index 1 or later keeps `i - 1` in range, and fewer than two samples gives 0.
float largestStepOf (const std::vector<float>& v, size_t from)
{
    float m = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < v.size(); ++i)
        m = std::max (m, std::fabs (v[i] - v[i - 1]));
    return m;
}

// Index of the first sample whose magnitude is strictly above the threshold within [from, min(to,
// size)), or -1 if none; a threshold of 0 finds the first non-zero sample.
int firstAbove (const std::vector<float>& v, size_t from, size_t to, float threshold = 1e-6f)
{
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        if (std::fabs (v[i]) > threshold)
            return (int) i;
    return -1;
}
} // namespace

TEST (LayerEngine, OneShotOnEveryHitStartsWithTheDelayedHit)
{
    // A guide of alternating low and high hits every 0.5 s.
    std::vector<float> guide ((size_t) (rate * 12), 0.0f);
    std::vector<int> hits;
    for (int k = 0; k < 22; ++k)
    {
        // Hits fall half a second apart with a jitter of 0 to 100 samples, so onsets land at
        // varied block positions; for example k = 3 gives 111 % 101 = 10, a hit at 84010.
        const int at = 12000 + k * 24000 + (k * 37) % 101;
        addBurst (guide, at, k % 2 == 0, 0.5f);
        hits.push_back (at);
    }
    auto snap = snapshotWith (clickSample());
    const auto out = layerPart (guide, oneLayer (LayerBlock::playHit), snap.get());

    // The effect build's output delay that the expected onsets assume, in samples.
    const int latency = 3840;
    std::map<int, int> errors;
    int missed = 0;
    for (int h : hits)
    {
        // The search window runs from 2000 samples before to 4000 after the expected output onset;
        // a hit whose layer sound starts outside it counts as missed.
        const int found = firstAbove (out, (size_t) (h + latency - 2000), (size_t) (h + latency + 4000));
        if (found < 0)
        {
            ++missed;
            continue;
        }
        // Histogram of signed onset errors in samples, keyed by error.
        ++errors[found - (h + latency)];
    }
    std::ostringstream distribution;
    for (auto [error, count] : errors)
        distribution << error << ":" << count << " ";
    // Stores the histogram in the test report so the error spread can be inspected even when the
    // test passes.
    RecordProperty ("onsetErrorDistribution", distribution.str());
    EXPECT_EQ (missed, 0) << distribution.str();
    // The layer starts on the sample of the onset the guide analysis reports; that estimate
    // lands within a few samples of the true start of a burst (exactness of the layer timing
    // itself is pinned with MIDI guides below).
    for (auto [error, count] : errors)
        EXPECT_LE (std::abs (error), 8) << "sample error : count  " << distribution.str();
}

TEST (LayerEngine, MidiGuidedOneShotStartsOnTheDelayedNoteSample)
{
    // The effect build following its MIDI input: each note sounds exactly latency later.
    Rig rig;
    rig.params = oneLayer (LayerBlock::playHit);
    rig.params.guide = Engine::guideMidi;
    auto snap = snapshotWith (clickSample());
    rig.snapshot = snap.get();
    std::vector<float> out;
    std::vector<int> notes;
    for (int block = 0; block < 70; ++block)
    {
        if (block % 6 == 1 && block < 60)
        {
            // The note offset moves around inside the block; block 7 gives 679 % 512 = 167, a note
            // at input sample 3751 heard at 7591.
            const int k = (block * 97) % 512;
            rig.midi.push_back ({ k, 60, 0.8f, true });
            notes.push_back (block * 512 + k);
        }
        auto o = rig.renderMono (512);
        out.insert (out.end(), o.begin(), o.end());
    }
    for (int at : notes)
        EXPECT_EQ (firstAbove (out, (size_t) (at + 3840 - 1000), out.size()), at + 3840);
}

TEST (LayerEngine, OneShotLayerAnswersOnlyHitsOfItsBand)
{
    std::vector<float> guide ((size_t) (rate * 8), 0.0f);
    std::vector<std::pair<int, bool>> hits;
    for (int k = 0; k < 14; ++k)
    {
        const int at = 12000 + k * 24000;
        // Every third hit, from k = 1, is high and the rest are low.
        const bool low = (k % 3) != 1;
        addBurst (guide, at, low, 0.5f);
        hits.push_back ({ at, low });
    }
    auto snap = snapshotWith (clickSample());
    for (int band : { 1, 3 })
    {
        auto params = oneLayer (LayerBlock::playHit);
        params.layers[0].band = band;
        const auto out = layerPart (guide, params, snap.get());
        for (auto [at, low] : hits)
        {
            const bool sounded = firstAbove (out, (size_t) (at + 3840 - 2000), (size_t) (at + 3840 + 4000)) >= 0;
            // Band 1 must answer only the low hits and band 3 only the high ones.
            EXPECT_EQ (sounded, band == 1 ? low : ! low) << "band " << band << " hit at " << at;
        }
    }
}

TEST (LayerEngine, GateLayerOpensAndClosesWithTheGuideNotes)
{
    Rig rig (rate, true);   // the instrument: the guide is its MIDI input, no latency
    rig.params = oneLayer (LayerBlock::playGate);
    rig.params.layers[0].release = 0.01f;
    // A 220 Hz sine at 0.4 has an RMS of about 0.28, which the 0.2 thresholds below rely on.
    std::vector<float> tone ((size_t) rate * 4);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.4f * (float) std::sin (2.0 * M_PI * 220.0 * (double) i / rate);
    auto snap = snapshotWith (sampleOf (tone));
    rig.snapshot = snap.get();
    std::vector<float> out;
    for (int block = 0; block < 120; ++block)
    {
        // Note-on at sample 5220 and note-off at 20580; with the 10 ms release (480 samples) the
        // layer is expected quiet well before sample 22016.
        if (block == 10) rig.midi.push_back ({ 100, 60, 1.0f, true });
        if (block == 40) rig.midi.push_back ({ 100, 60, 0.0f, false });
        if (block == 70) rig.midi.push_back ({ 0, 64, 1.0f, true });
        if (block == 100) rig.midi.push_back ({ 0, 64, 0.0f, false });
        auto o = rig.renderMono (512);
        out.insert (out.end(), o.begin(), o.end());
    }
    auto rms = [&] (int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) out[(size_t) i] * out[(size_t) i];
        return std::sqrt (sum / (to - from));
    };
    // Silence is required right up to the note-on sample, since the instrument rig has no latency.
    EXPECT_LT (rms (0, 10 * 512 + 100), 1e-7);
    // Each loudness window skips two blocks after the note event so the attack is not measured.
    EXPECT_GT (rms (12 * 512, 40 * 512), 0.2);
    EXPECT_LT (rms (43 * 512, 70 * 512), 1e-4) << "closed with the note-off";
    EXPECT_GT (rms (72 * 512, 100 * 512), 0.2);
    EXPECT_LT (rms (103 * 512, 120 * 512), 1e-4);
}

TEST (LayerEngine, InstrumentNoteAtOffsetKSoundsAtSampleK)
{
    auto snap = snapshotWith (clickSample());
    for (int k : { 0, 1, 63, 255, 256, 300, 511 })
    {
        Rig rig (rate, true);
        rig.params = oneLayer (LayerBlock::playHit);
        rig.snapshot = snap.get();
        // One block is rendered first so the note lands in a later block than the first.
        rig.renderMono (512);
        rig.midi.push_back ({ k, 60, 0.9f, true });
        const auto out = rig.renderMono (512);
        // The cases cover the first and last offsets and both sides of the block midpoint.
        EXPECT_EQ (firstAbove (out, 0, out.size(), 0.0f), k);
    }
}

TEST (LayerEngine, TempoLockedLoopLandsEveryBeatThroughTheEngine)
{
    std::vector<float> v (96000, 0.0f);
    // A 48-sample pulse at the start of each of the loop's four beats.
    for (int b = 0; b < 4; ++b)
        for (int i = 0; i < 48; ++i)
            v[(size_t) (b * 24000 + i)] = 0.5f;
    auto snap = oneBarLoopSlicedOnBeats (v);

    for (double bpm : { 80.0, 100.0, 140.0 })
    {
        Rig rig (rate, false, true);
        rig.transport.bpm = bpm;
        rig.params = oneLayer (LayerBlock::playGate, Engine::trigFree);
        rig.params.layers[0].warp = LayerBlock::warpBeats;
        rig.params.dry = 1.0f;
        rig.snapshot = snap.get();
        // Samples per beat; 100 BPM gives 28800.
        const double spb = rate * 60.0 / bpm;
        std::vector<float> out;
        while (out.size() < (size_t) (3840 + spb * 9.5))
        {
            auto o = rig.renderMono (480);
            out.insert (out.end(), o.begin(), o.end());
        }
        double worst = 0.0;
        for (int beat = 1; beat <= 9; ++beat)
        {
            // Beat b is expected at the latency plus b beats; at 80 BPM beat 1 lands at 3840 +
            // 36000 = 39840.
            const double exact = 3840 + beat * spb;
            // The search starts half a beat early, so an early pulse would be found and fail the
            // one-sample tolerance.
            const int found = firstAbove (out, (size_t) (exact - spb / 2), out.size(), 0.01f);
            ASSERT_GE (found, 0);
            worst = std::max (worst, std::fabs (found - exact));
            EXPECT_LE (std::fabs (found - exact), 1.0) << bpm << " BPM beat " << beat;
        }
        // Stores the worst beat error per tempo in the test report.
        RecordProperty ("engineWorstBeatError" + std::to_string ((int) bpm), std::to_string (worst));
    }
}

TEST (LayerEngine, ReversedLoopPlaysItsBarBackwardsOnTheSongsBeats)
{
    // A one-bar loop with ascending clicks on its beats, reversed: the bar reads backwards in
    // time with the song, descending clicks on the beats, also after the host jumps.
    auto snap = oneBarLoopSlicedOnBeats (pliventest::ascendingClickLoop());

    // A Beats loop reverses too: reverse reads every loop through the resampler.
    struct Case { double bpm; int warp; bool instrument; };
    for (const auto c : { Case { 120.0, LayerBlock::warpRepitch, false }, Case { 90.0, LayerBlock::warpBeats, false },
                          Case { 150.0, LayerBlock::warpRepitch, true }, Case { 150.0, LayerBlock::warpBeats, false } })
    {
        Rig rig (rate, c.instrument, true);
        rig.transport.bpm = c.bpm;
        rig.params = oneLayer (LayerBlock::playGate, Engine::trigFree);
        rig.params.layers[0].warp = c.warp;
        rig.params.layers[0].reverse = true;
        rig.params.dry = 0.0f;
        rig.snapshot = snap.get();
        const double spb = rate * 60.0 / c.bpm;
        const int latency = rig.engine->latency;

        // Nine beats, then the host jumps back to beat 2.5 (a cycle in the host) and plays six more.
        std::vector<float> out;
        const auto renderUntil = [&] (double samples)
        {
            while ((double) out.size() < samples)
            {
                auto o = rig.renderMono (500);
                out.insert (out.end(), o.begin(), o.end());
            }
        };
        // After a little over nine beats the song position is set back to beat 2.5, and rendering
        // continues for six more beats plus the latency.
        renderUntil (9.3 * spb);
        const auto jump = (double) out.size();
        rig.transport.ppq = 2.5;
        renderUntil (jump + 6.0 * spb + latency);

        // The output sample of each song beat checked, before the jump and after it.
        std::vector<std::pair<int, double>> beats;
        for (int n = 1; n <= 9; ++n)
            beats.push_back ({ n, latency + n * spb });
        for (int m = 3; m <= 8; ++m)
            beats.push_back ({ m, latency + jump + (m - 2.5) * spb });

        // Marks 64 samples either side of each found click so everything else can be checked for
        // silence.
        std::vector<bool> nearClick (out.size(), false);
        for (const auto& [songBeat, at] : beats)
        {
            const int loudest = pliventest::loudestNear (out, at, (int) (spb / 4));
            const char* when = at > jump + latency ? " after the jump" : "";
            EXPECT_LE (std::fabs (loudest - at), 1.0) << c.bpm << " BPM, song beat " << songBeat << when;
            EXPECT_NEAR (out[(size_t) loudest], pliventest::reversedClickOn (songBeat), 0.02) << c.bpm << " BPM, song beat " << songBeat << when;
            for (int i = loudest - 64; i <= loudest + 64; ++i)
                nearClick[(size_t) i] = true;
        }
        float elsewhere = 0.0f;
        // The silence check starts half a beat after the latency, skipping the stretch before the
        // first beat.
        for (size_t i = (size_t) (latency + spb / 2); i < out.size(); ++i)
            if (! nearClick[i])
                elsewhere = std::max (elsewhere, std::fabs (out[i]));
        EXPECT_LT (elsewhere, 0.005f) << c.bpm << " BPM: nothing sounds between the clicks";
    }
}

TEST (LayerEngine, ExtremeParametersNeverGiveNonFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto snap = snapshotWith (clickSample (0.9f, 2000, 9600));
    snap->layers[0].sliceCount = 3;
    snap->layers[0].slices[1] = 3000;
    snap->layers[0].slices[2] = 6000;
    // Every non-finite and huge value is tried with each of the four play modes.
    for (float x : { nan, inf, -inf, 1e30f, -1e30f })
        for (int play = 0; play <= 3; ++play)
        {
            Rig rig (rate, true, true);
            rig.params = oneLayer (play);
            auto& l = rig.params.layers[0];
            // The chained assignment gives every listed layer parameter the same extreme value.
            l.gain = l.pan = l.pitch = l.attack = l.release = l.length = l.tone = l.start = l.glide = l.formant = x;
            rig.params.mix = rig.params.dry = rig.params.output = x;
            rig.snapshot = snap.get();
            for (int block = 0; block < 20; ++block)
            {
                // Each block gets a note-on at offset 7 and its note-off at 300, cycling through
                // pitches 60 to 64.
                rig.midi.push_back ({ 7, 60 + block % 5, 1.0f, true });
                rig.midi.push_back ({ 300, 60 + block % 5, 0.0f, false });
                const auto out = rig.renderMono (512);
                for (float v : out)
                {
                    ASSERT_TRUE (std::isfinite (v)) << x << " play " << play;
                    // Output must stay finite and within unit magnitude even when gain and output
                    // are huge.
                    ASSERT_LE (std::fabs (v), 1.0f);
                }
            }
        }
}

TEST (LayerEngine, TransportStopFadesTheLoopWithoutAClick)
{
    std::vector<float> tone (96000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * M_PI * 220.0 * (double) i / rate);
    auto snap = snapshotWith (sampleOf (tone));
    snap->layers[0].loopBeats = 4.0;
    Rig rig (rate, true, true);
    rig.params = oneLayer (LayerBlock::playGate, Engine::trigFree);
    rig.params.layers[0].release = 0.5f;   // the stop must not wait for a long release
    rig.snapshot = snap.get();
    std::vector<float> out;
    for (int block = 0; block < 40; ++block)
    {
        // The transport stops at sample 15360, partway through the rendered loop.
        if (block == 30)
            rig.transport.playing = false;
        auto o = rig.renderMono (512);
        out.insert (out.end(), o.begin(), o.end());
    }
    float before = 0.0f;
    for (int i = 20 * 512; i < 30 * 512; ++i)
        before = std::max (before, std::fabs (out[(size_t) i]));
    EXPECT_GT (before, 0.3f);
    // A 220 Hz sine of this level moves at most about 0.03 per sample.
    EXPECT_LT (largestStepOf (out, 20 * 512), 0.04f);
    // Sample 16384 is 1024 samples (about 21 ms) after the stop.
    EXPECT_EQ (out[32 * 512], 0.0f) << "silent a few milliseconds after the stop";
}

TEST (LayerEngine, PatternStepsWithRatchetsSoundOnTheirDelayedSamples)
{
    auto snap = snapshotWith (clickSample (0.3f, 64, 1200));
    snap->stepsPerBar = 16;
    snap->length = 16;
    auto& steps = snap->layers[0].steps;
    steps[0].on = 1;
    // Step 0 fires twice; the second click is expected half a sixteenth (3000 samples) after the
    // first.
    steps[0].ratchet = 2;
    steps[4].on = 1;
    steps[10].on = 1;
    Rig rig (rate, false, true);   // the effect, playing from beat 0 at 120 BPM
    rig.params = oneLayer (LayerBlock::playHit, Engine::trigPattern);
    rig.snapshot = snap.get();
    std::vector<float> out;
    while (out.size() < 110000)
    {
        // 441-sample blocks do not divide a sixteenth, so step boundaries fall at varying
        // positions inside blocks.
        auto o = rig.renderMono (441);
        out.insert (out.end(), o.begin(), o.end());
    }
    // A sixteenth is 6000 samples; the output is 3840 samples late. The song position advances
    // block by block in floating point, yet every step sounds on its exact sample.
    for (int at : { 0, 4 * 6000, 10 * 6000, 16 * 6000 })
    {
        const int found = firstAbove (out, (size_t) (at + 3840 - 1000), out.size());
        EXPECT_EQ (found, at + 3840) << "step sound at " << at;
        if (at == 0 || at == 16 * 6000)
        {
            // Searching from 1200 samples after the click skips the rest of that 1200-frame
            // sample, so the next sound found must be the ratchet.
            EXPECT_EQ (firstAbove (out, (size_t) (found + 1200), out.size()), found + 3000) << "ratchet of the step at " << at;
        }
    }
}

TEST (LayerEngine, GuideClipSlotPlaysAsASongLockedLoopWhileTheSongPlays)
{
    // Slot 4 holds a dropped audio clip with the fixed block the processor gives it.
    std::vector<float> ramp (96000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.1f + 0.4f * (float) i / 96000.0f;
    auto snap = std::make_unique<RenderSnapshot>();
    auto& clipLayer = snap->layers[4];
    clipLayer.kind = sourceSample;
    clipLayer.sample = sampleOf (ramp);
    clipLayer.start = 0;
    clipLayer.end = 96000;
    clipLayer.loopBeats = 4.0;
    clipLayer.tempoLocked = true;
    clipLayer.sliceCount = 1;

    Rig rig (rate, true, true);
    for (auto& l : rig.params.layers)
        l.on = false;
    auto& p = rig.params.layers[4];
    // Resets slot 4 to default parameters before setting the few the test needs.
    p = LayerParams {};
    p.on = true;
    p.trig = 0;
    p.play = 1;
    p.gain = 0.5f;
    p.release = 0.02f;
    rig.snapshot = snap.get();
    rig.transport.bpm = 60.0;   // the 4-beat clip is stretched over 4 s
    std::vector<float> out;
    for (int block = 0; block < 200; ++block)
    {
        auto o = rig.renderMono (480);
        out.insert (out.end(), o.begin(), o.end());
    }
    // At 60 BPM the song reaches beat 1.5 at 72000 samples: 1.5 / 4 of the way through the clip.
    EXPECT_NEAR (out[72000], 0.5f * (0.1f + 0.4f * 1.5f / 4.0f), 0.01f);
    rig.transport.playing = false;
    // Twenty blocks is 0.2 s, well past the 20 ms release; only the last block is kept in `out`.
    for (int block = 0; block < 20; ++block)
        out = rig.renderMono (480);
    EXPECT_EQ (out.back(), 0.0f) << "silent once the song stops";
}

} // namespace layerenginetest
