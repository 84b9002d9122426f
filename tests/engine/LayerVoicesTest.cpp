// Layer voices rendered directly through a slot: start timing, pitch, envelopes, tone, pan,
// voice stealing and declick fades, and safety against extreme parameter values.

#include "LayerTestKit.h"
#include "ToneFilter.h"

#include <gtest/gtest.h>

#include <limits>

namespace layervoicestest
{

using namespace layertest;
using pliven::LayerBlock;

namespace
{
// A SlotRenderer set up to play layer 0 as a repitched one-shot over a snapshot that it owns; most
// tests below change params or the snapshot before the first render.
struct HitLayer : SlotRenderer
{
    // Holds ownership of the snapshot, while the base's snapshot pointer only borrows it, so the
    // snapshot lives exactly as long as this HitLayer.
    std::unique_ptr<pliven::RenderSnapshot> snap;

    explicit HitLayer (std::shared_ptr<pliven::SampleData> sample)
    {
        // The snapshot is built first because the next line takes its address for the renderer.
        snap = makeSnapshot (std::move (sample));
        snapshot = snap.get();
        params.layers[0].play = LayerBlock::playHit;
        params.layers[0].warp = LayerBlock::warpRepitch;
    }
};
} // namespace

TEST (LayerVoices, OneShotStartsOnTheNoteSample)
{
    // The render always starts at 1000, so each offset places the note inside the block, from its
    // very first sample up to 255 samples in.
    for (int offset : { 0, 1, 17, 255 })
    {
        HitLayer layer (makeSample (clicks (4800, 4800, 64)));
        const auto e = stoppedTiming();
        const int64_t T = 1000 + offset;
        layer.render (1000, 600, e, [&] (int64_t t) { if (t == T) layer.noteOn (T, -1); }, { T });
        // The first audible sample must come exactly offset samples into the output, so the voice
        // starts on the note's own sample rather than at a block or chunk boundary.
        EXPECT_EQ (firstAbove (layer.left, 1e-6f), offset) << "note at offset " << offset;
    }
}

TEST (LayerVoices, RepitchPlaysAFifthUp)
{
    HitLayer layer (makeSample (sine (220.0, 96000)));
    layer.params.layers[0].pitch = 7.0f;
    const auto e = stoppedTiming();
    layer.render (0, 48000, e, [&] (int64_t t) { if (t == 0) layer.noteOn (0, -1); });
    const double hz = measureHz (layer.left, 2400, 40000);
    // Deviation in cents from the ideal fifth, 220 * 2^(7/12) ≈ 329.63 Hz; the measurement skips
    // the first 2400 samples, and a 5-cent tolerance is about 1 Hz here.
    const double cents = 1200.0 * std::log2 (hz / (220.0 * std::pow (2.0, 7.0 / 12.0)));
    EXPECT_NEAR (cents, 0.0, 5.0) << hz << " Hz";
    EXPECT_NEAR (hz, 329.6, 0.5);
}

TEST (LayerVoices, RepitchAtSpeedFourStaysInTune)
{
    // Pitch 24 means two octaves, so the sample is read at speed 4 and 100 Hz becomes 400 Hz;
    // 96000 source samples last 24000 output samples, which is more than the 12000 rendered.
    HitLayer layer (makeSample (sine (100.0, 96000)));
    layer.params.layers[0].pitch = 24.0f;
    const auto e = stoppedTiming();
    layer.render (0, 12000, e, [&] (int64_t t) { if (t == 0) layer.noteOn (0, -1); });
    // The tolerance of 0.3 % is 1.2 Hz at 400 Hz.
    EXPECT_NEAR (measureHz (layer.left, 1000, 11000), 400.0, 400.0 * 0.003);
}

TEST (LayerVoices, PanLawAtAFewPoints)
{
    struct Case { float pan, left, right; };
    // The pan law keeps the sum of squared gains at 2, so the centre is 1 on each side. For
    // example, pan 0.5 gives sqrt 0.5 ≈ 0.70711 on the left and sqrt 1.5 ≈ 1.22474 on the right.
    for (auto c : { Case { 0.0f, 1.0f, 1.0f }, Case { -1.0f, 1.41421f, 0.0f }, Case { 1.0f, 0.0f, 1.41421f },
                    Case { 0.5f, 0.70711f, 1.22474f } })
    {
        const auto g = pliven::PanLaw::of (c.pan);
        EXPECT_NEAR (g.left, c.left, 1e-4) << c.pan;
        EXPECT_NEAR (g.right, c.right, 1e-4) << c.pan;
        EXPECT_NEAR (g.left * g.left + g.right * g.right, 2.0f, 1e-4) << "constant power";
    }

    // Rendered: a hard-left layer leaves the right channel silent and the left at sqrt 2.
    std::vector<float> dc (9600, 0.5f);
    HitLayer layer (makeSample (dc));
    layer.params.layers[0].pan = -1.0f;
    // A 0.5 ms attack is 24 samples, so sample 3000 is well past it and reads the steady level.
    layer.params.layers[0].attack = 0.0005f;
    const auto e = stoppedTiming();
    layer.render (0, 4800, e, [&] (int64_t t) { if (t == 0) layer.noteOn (0, -1); });
    EXPECT_NEAR (layer.left[3000], 0.5f * 1.41421f, 1e-3);
    EXPECT_NEAR (layer.right[3000], 0.0f, 1e-6);
}

TEST (LayerVoices, ToneLawsAtAFewPoints)
{
    // Positive tone is the high-pass side and negative tone the low-pass side (see the dB checks
    // below). The cut-off sits at 200 Hz or 2000 Hz at these points and is capped at 0.45 of the
    // rate: 0.45 * 40000 = 18000.
    EXPECT_NEAR (pliven::ToneFilter::cutoff (0.5f, rate), 200.0, 1e-6);
    EXPECT_NEAR (pliven::ToneFilter::cutoff (1.0f, rate), 2000.0, 1e-6);
    EXPECT_NEAR (pliven::ToneFilter::cutoff (-0.5f, rate), 2000.0, 1e-6);
    EXPECT_NEAR (pliven::ToneFilter::cutoff (-1.0f, rate), 200.0, 1e-6);
    EXPECT_NEAR (pliven::ToneFilter::cutoff (-0.001f, 40000.0), 18000.0, 1e-6) << "limited to 0.45 of the rate";

    // Filters a one-second unit sine from zeroed state and returns the peak, in dB, over the
    // second half, so the filter's start-up transient is not measured.
    auto gainAt = [] (float tone, double hz)
    {
        float s1 = 0.0f, s2 = 0.0f;
        auto x = sine (hz, 48000, 1.0f);
        pliven::ToneFilter::process (x.data(), (int) x.size(), tone, rate, s1, s2);
        float peak = 0.0f;
        for (size_t i = 24000; i < x.size(); ++i)
            peak = std::max (peak, std::fabs (x[i]));
        return 20.0 * std::log10 (peak);
    };
    EXPECT_NEAR (gainAt (-0.5f, 2000.0), -3.01, 0.2) << "low-pass -3 dB at its cut-off";
    EXPECT_NEAR (gainAt (0.5f, 200.0), -3.01, 0.2) << "high-pass -3 dB at its cut-off";
    // Two octaves above the low-pass cut-off, and two octaves below the high-pass one, must lose
    // more than 20 dB.
    EXPECT_LT (gainAt (-0.5f, 8000.0), -20.0);
    EXPECT_LT (gainAt (0.5f, 50.0), -20.0);
    // A tone this close to zero leaves a 50 Hz sine within 0.01 dB of unity.
    EXPECT_NEAR (gainAt (0.005f, 50.0), 0.0, 0.01) << "flat: the filter is off";
}

TEST (LayerVoices, AttackAndReleaseLaws)
{
    std::vector<float> dc (96000, 0.5f);
    HitLayer layer (makeSample (dc));
    layer.params.layers[0].attack = 0.010f;   // 480 samples
    layer.params.layers[0].release = 0.100f;  // 4800 samples to -60 dB
    const auto e = stoppedTiming();
    const int64_t off = 4800;
    layer.render (0, 24000, e, [&] (int64_t t)
    {
        if (t == 0) layer.noteOn (0, 7);
        // The note-off uses id 7, the same id the note-on used, so it releases that voice.
        if (t == off) layer.block.noteOff (7);
    }, { off });
    const float full = layer.left[2000];
    EXPECT_NEAR (full, 0.5f, 1e-3);
    // Sample 239 is the 240th of 480 attack samples, so a linear ramp sits at half the steady
    // level there.
    EXPECT_NEAR (layer.left[239] / full, 0.5f, 0.01f) << "halfway through the linear attack";
    EXPECT_NEAR (layer.left[479] / full, 1.0f, 0.01f);
    // -60 dB is a factor of 0.001, reached 4800 samples (the 0.1 s release) after the note-off.
    EXPECT_NEAR (layer.left[(size_t) off + 4800] / full, 0.001f, 0.0003f) << "-60 dB after the release time";
    EXPECT_EQ (layer.block.activeVoiceCount(), 0) << "ends below -80 dB";
}

TEST (LayerVoices, StolenAndFadedVoicesDoNotClick)
{
    // Nine overlapping notes on a sustained tone: the ninth steals the quietest voice.
    const auto tone = sine (220.0, 480000, 0.2f);
    HitLayer layer (makeSample (tone));
    const auto e = stoppedTiming();
    std::vector<int64_t> times;
    // Twelve notes, 997 samples apart, span 1000 to 11967, so every note overlaps the notes before
    // it on the long tone.
    for (int k = 0; k < 12; ++k)
        times.push_back (1000 + k * 997);
    layer.render (0, 20000, e, [&] (int64_t t)
    {
        for (auto T : times)
            if (t == T)
                layer.noteOn (T, -1);
    }, times);
    // A sine of 0.2 moves at most 2 pi 220 / 48000 * 0.2 = 0.0058 per sample per voice; eight
    // voices in phase could move 0.046. A voice cut off without a fade jumps by up to 0.2.
    const float step = largestStep (layer.left, 1200);
    EXPECT_LT (step, 0.06f);
    RecordProperty ("largestStepStealing", std::to_string (step));

    // Chop: every new slice fades the previous one out over the declick length.
    HitLayer chop (makeSample (tone));
    chop.params.layers[0].play = LayerBlock::playChop;
    // In chop mode with 8 slices, only one slice sounds at a time, so the bound is tighter than
    // the eight-voice bound above.
    setSlices (chop.snap->layers[0], 8);
    chop.render (0, 20000, e, [&] (int64_t t)
    {
        for (auto T : times)
            if (t == T)
                chop.noteOn (T, -1);
    }, times);
    const float chopStep = largestStep (chop.left, 1200);
    EXPECT_LT (chopStep, 0.03f);
}

// The sample is only 1000 samples long, so the region end cuts the voice well inside the
// 1200-sample render.
TEST (LayerVoices, RegionEndFadesOutLinearly)
{
    std::vector<float> dc (1000, 0.5f);
    HitLayer layer (makeSample (dc));
    const auto e = stoppedTiming();
    layer.render (0, 1200, e, [&] (int64_t t) { if (t == 0) layer.noteOn (0, -1); });
    // A step below 0.005 on a 0.5 level means the fade-out lasts at least 100 samples, so the
    // region end does not click.
    EXPECT_LT (largestStep (layer.left, 200), 0.5f / 100.0f);
    EXPECT_EQ (layer.left[1100], 0.0f);
    EXPECT_EQ (layer.block.activeVoiceCount(), 0);
}

TEST (LayerVoices, ShiftIndexFoldsByOctaves)
{
    // Shifts are folded to the nearest octave within -7..+7 and offset by 7, giving indices 0..14.
    // For example, +8 folds to -4, which gives index 3, and +12 folds to 0, which gives index 7.
    // NaN maps to the unshifted index 7.
    EXPECT_EQ (pliven::shiftIndex (0.0f), 7);
    EXPECT_EQ (pliven::shiftIndex (7.0f), 14);
    EXPECT_EQ (pliven::shiftIndex (-7.0f), 0);
    EXPECT_EQ (pliven::shiftIndex (8.0f), 3);   // -4
    EXPECT_EQ (pliven::shiftIndex (12.0f), 7);
    EXPECT_EQ (pliven::shiftIndex (-8.0f), 11); // +4
    EXPECT_EQ (pliven::shiftIndex (std::numeric_limits<float>::quiet_NaN()), 7);
}

TEST (LayerVoices, WarpFallbacks)
{
    auto sample = makeSample (sine (220.0, 4800));
    auto snap = makeSnapshot (sample);
    auto params = defaultParams();
    // The context is rebuilt on every call, so each change to params or snap below is picked up.
    auto ctx = [&] { return pliven::makeLayerContext (0, params, snap.get(), rate, -1); };

    params.layers[0].warp = LayerBlock::warpBeats;
    // Beats warp without a tempo lock falls back to repitch; once the layer is locked and sliced,
    // gate mode keeps beats but hit mode still gets repitch.
    EXPECT_EQ (LayerBlock::effectiveWarp (ctx(), LayerBlock::playGate), LayerBlock::warpRepitch) << "not locked";
    snap->layers[0].tempoLocked = true;
    setSlices (snap->layers[0], 4);
    EXPECT_EQ (LayerBlock::effectiveWarp (ctx(), LayerBlock::playGate), LayerBlock::warpBeats);
    EXPECT_EQ (LayerBlock::effectiveWarp (ctx(), LayerBlock::playHit), LayerBlock::warpRepitch);

    params.layers[0].warp = LayerBlock::warpTones;
    EXPECT_EQ (LayerBlock::effectiveWarp (ctx(), LayerBlock::playHit), LayerBlock::warpRepitch) << "no pitch marks";

    params.layers[0].warp = LayerBlock::warpSlice;
    sample->tonal = true;
    // Slice warp on a tonal sample with no shift bank gives tones, and on a non-tonal sample it
    // gives complex.
    EXPECT_EQ (LayerBlock::effectiveWarp (ctx(), LayerBlock::playHit), LayerBlock::warpTones) << "no shift bank";
    sample->tonal = false;
    EXPECT_EQ (LayerBlock::effectiveWarp (ctx(), LayerBlock::playHit), LayerBlock::warpComplex);

    // Reverse overrides the chosen warp and gives repitch.
    params.layers[0].reverse = true;
    EXPECT_EQ (LayerBlock::effectiveWarp (ctx(), LayerBlock::playHit), LayerBlock::warpRepitch);
}

TEST (LayerVoices, ShiftBankVoiceReadsTheTransposedCopy)
{
    auto sample = makeSample (std::vector<float> (4800, 0.25f));
    // Index 3 is the -4 copy per shiftIndex; its level of 0.5 differs from the 0.25 original, so
    // output at 0.5 proves the voice read the copy.
    addConstantCopy (*sample, 3, 0.5f);   // the -4 copy
    HitLayer layer (sample);
    layer.params.layers[0].warp = LayerBlock::warpSlice;
    layer.params.layers[0].pitch = 8.0f;   // folds to -4
    layer.params.layers[0].attack = 0.0005f;
    layer.render (0, 2000, stoppedTiming(), [&] (int64_t t) { if (t == 0) layer.noteOn (0, -1); });
    EXPECT_NEAR (layer.left[1000], 0.5f, 1e-4);
}

TEST (LayerVoices, ExtremeParametersNeverGiveNonFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each value is set on every parameter at once and is tried for each of play modes 0 to 4.
    const float values[] = { nan, inf, -inf, 1e30f, -1e30f, 0.0f, -1.0f };
    auto sample = makeSample (sine (220.0, 9600));
    for (float x : values)
        for (int play = 0; play <= 4; ++play)
        {
            HitLayer layer (sample);
            setSlices (layer.snap->layers[0], 4);
            layer.snap->layers[0].tempoLocked = true;
            // NaN fails x == x, so a NaN loop length is replaced by 4 beats; the other values pass
            // through.
            layer.snap->layers[0].loopBeats = x == x ? x : 4.0;
            auto& p = layer.params.layers[0];
            p.play = play;
            p.warp = play == 1 ? 2 : 1;
            p.trig = 0;
            p.gain = p.pan = p.pitch = p.attack = p.release = p.length = p.tone = p.start = p.glide = x;
            auto e = playingTiming (120.0);
            // The timing's samples per beat is replaced only by a positive value below 1e20, which
            // excludes NaN, infinities and the huge values.
            e.samplesPerBeat = x > 0.0f && x < 1e20f ? x : e.samplesPerBeat;
            // A note starts every 700 samples, with the sample time as its id and x also passed as
            // the fourth argument.
            layer.render (0, 3000, e, [&] (int64_t t) { if (t % 700 == 0) layer.noteOn (t, (int32_t) t, 60, x, &e); });
            for (size_t i = 0; i < layer.left.size(); ++i)
                ASSERT_TRUE (std::isfinite (layer.left[i]) && std::isfinite (layer.right[i]))
                    << "value " << x << " play " << play << " sample " << i;
        }
}

TEST (LayerVoices, RepitchReadsTheSampleFasterByTheSameRatio)
{
    std::vector<float> dc (48000, 0.5f);
    HitLayer layer (makeSample (dc));
    layer.params.layers[0].pitch = 7.0f;
    layer.render (0, 40000, stoppedTiming(), [&] (int64_t t) { if (t == 0) layer.noteOn (0, -1); });
    // The last nonzero output sample marks where the faster read ran off the 48000-sample region.
    const double expectedEnd = 48000.0 / std::pow (2.0, 7.0 / 12.0);   // 32036 samples
    int last = -1;
    for (size_t i = 0; i < layer.left.size(); ++i)
        if (layer.left[i] != 0.0f)
            last = (int) i;
    EXPECT_NEAR (last, expectedEnd, 2.0);
}

TEST (LayerVoices, FollowNotesFoldAndKeyMatchSetThePitch)
{
    // Each case sets the root to 60 and the sample key to 0, then checks the played pitch against
    // the expected frequency within 5 cents.
    struct Case { bool notes, fold, key; int note; int songKey, scale; double hz; const char* what; };
    const double a = 220.0;
    const Case cases[] = {
        { true, false, false, 67, -1, 0, a * std::pow (2.0, 7.0 / 12.0), "note 67 on root 60: a fifth up" },
        { true, false, false, 79, -1, 0, a * std::pow (2.0, 19.0 / 12.0), "an octave and a fifth" },
        { true, true, false, 79, -1, 0, a * std::pow (2.0, -5.0 / 12.0), "nearest octave: +19 folds to -5" },
        { true, true, false, 53, -1, 0, a * std::pow (2.0, 5.0 / 12.0), "nearest octave: -7 folds to +5" },
        { true, true, false, 65, -1, 0, a * std::pow (2.0, 5.0 / 12.0), "nearest octave: +5 stays" },
        { false, false, true, 67, 7, 2, a * std::pow (2.0, -5.0 / 12.0), "key match C major to G major: -5" },
        { false, false, true, 67, 9, 1, a, "key match C major to A minor: 0" },
    };
    for (const auto& c : cases)
    {
        auto sample = makeSample (sine (a, 96000));
        sample->key = 0;
        HitLayer layer (sample);
        layer.snap->layers[0].rootNote = 60.0f;
        auto& p = layer.params.layers[0];
        p.notes = c.notes;
        p.fold = c.fold;
        p.key = c.key;
        layer.params.key = c.songKey;
        layer.params.scale = c.scale;
        layer.render (0, 24000, stoppedTiming(), [&] (int64_t t) { if (t == 0) layer.noteOn (0, -1, c.note); });
        const double hz = measureHz (layer.left, 2000, 23000);
        EXPECT_NEAR (1200.0 * std::log2 (hz / c.hz), 0.0, 5.0) << c.what << ": " << hz << " Hz";
    }
}

TEST (LayerVoices, GateGlideMovesThePitchExponentially)
{
    HitLayer layer (makeSample (sine (220.0, 480000)));
    auto& p = layer.params.layers[0];
    p.play = LayerBlock::playGate;
    p.notes = true;
    p.fold = false;
    p.glide = 0.1f;
    layer.snap->layers[0].rootNote = 60.0f;
    const auto e = stoppedTiming();
    layer.render (0, 4800, e, [&] (int64_t t) { if (t == 0) layer.noteOn (0, 1, 60, 1.0f, &e); });
    // The first note equals the root note 60, and with nothing to glide from, the pitch jumps
    // straight to 0.
    EXPECT_NEAR (layer.block.currentPitch, 0.0f, 1e-4) << "the first note jumps";
    layer.render (4800, 4800, e, [&] (int64_t t) { if (t == 4800) layer.noteOn (t, 2, 72, 1.0f, &e); });
    // After one glide time (0.1 s, or 4800 samples) an exponential glide covers 1 - e^-1 of the 12
    // semitones, about 7.59.
    EXPECT_NEAR (layer.block.currentPitch, 12.0f * (1.0f - std::exp (-1.0f)), 0.05f) << "63 % after the glide time";
    layer.render (9600, 48000, e);
    // A further 48000 samples is ten glide times, so the pitch has settled on 12.
    EXPECT_NEAR (layer.block.currentPitch, 12.0f, 0.01f);
}

TEST (LayerVoices, ReverseReadsBackwardsFromTheRegionEnd)
{
    std::vector<float> ramp (4800);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 4800.0f;
    HitLayer layer (makeSample (ramp));
    layer.params.layers[0].reverse = true;
    layer.params.layers[0].attack = 0.0005f;
    layer.render (0, 6000, stoppedTiming(), [&] (int64_t t) { if (t == 0) layer.noteOn (0, -1); });
    // Output sample i reads ramp sample 4799 - i; after the 4800-sample region there is only
    // silence.
    EXPECT_NEAR (layer.left[1000], (4799.0f - 1000.0f) / 4800.0f, 0.002f);
    EXPECT_NEAR (layer.left[3000], (4799.0f - 3000.0f) / 4800.0f, 0.002f);
    EXPECT_EQ (layer.left[5000], 0.0f);
}

} // namespace layervoicestest
