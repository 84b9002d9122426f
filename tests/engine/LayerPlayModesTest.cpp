// Play modes of a layer slot rendered directly: Gate, Chop in every order, loops locked to the
// song, triggers with ratchets and note lengths, and the chunk limit at slice boundaries.

#include "LayerTestKit.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace layerplaymodestest
{

using namespace layertest;
using pliven::LayerBlock;

namespace
{
struct Slot : SlotRenderer
{
    std::unique_ptr<pliven::RenderSnapshot> snap;

    Slot (std::shared_ptr<pliven::SampleData> sample, int play, int warp = LayerBlock::warpRepitch)
    {
        snap = makeSnapshot (std::move (sample));
        snapshot = snap.get();
        params.layers[0].play = play;
        params.layers[0].warp = warp;
    }
    pliven::LayerParams& lp() { return params.layers[0]; }
    pliven::RenderLayer& layer() { return snap->layers[0]; }
};

/** A sample of `count` slices; slice i holds the constant value (i + 1) / 10 so the playing
    slice can be read off the output. */
std::shared_ptr<pliven::SampleData> steppedSample (int count, int sliceFrames)
{
    std::vector<float> v ((size_t) (count * sliceFrames));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (float) (i / (size_t) sliceFrames + 1) / 10.0f;
    return makeSample (v);
}

int sliceAt (const std::vector<float>& out, size_t i)
{
    return (int) std::lround (out[i] * 10.0f) - 1;
}
} // namespace

TEST (LayerPlayModes, GateOpensAndClosesWithTheGuideNotes)
{
    Slot s (makeSample (sine (220.0, 96000, 0.5f)), LayerBlock::playGate);
    s.lp().trig = 1;
    s.lp().attack = 0.002f;
    s.lp().release = 0.010f;
    const auto e = stoppedTiming();
    // Note 1 held 4800..9600, note 2 held 19200..24000.
    s.render (0, 30000, e, [&] (int64_t t)
    {
        if (t == 4800) s.noteOn (t, 1, -1, 1.0f, &e);
        if (t == 9600) s.block.noteOff (1);
        if (t == 19200) s.noteOn (t, 2, -1, 1.0f, &e);
        if (t == 24000) s.block.noteOff (2);
    }, { 4800, 9600, 19200, 24000 });

    auto rms = [&] (size_t a, size_t b)
    {
        double sum = 0.0;
        for (size_t i = a; i < b; ++i)
            sum += (double) s.left[i] * s.left[i];
        return std::sqrt (sum / (double) (b - a));
    };
    EXPECT_LT (rms (0, 4800), 1e-6) << "closed before the first note";
    EXPECT_GT (rms (5400, 9600), 0.2) << "open while the note is held";
    EXPECT_LT (rms (11000, 19200), 1e-4) << "closed after the release";
    EXPECT_GT (rms (19800, 24000), 0.2);
    EXPECT_LT (rms (26000, 30000), 1e-4);
    EXPECT_LT (largestStep (s.left), 0.05f) << "the gate envelope opens and closes without a click";
}

TEST (LayerPlayModes, GateWithFreeTriggerPlaysOnlyWhileTheSongPlays)
{
    Slot s (makeSample (sine (220.0, 96000, 0.5f)), LayerBlock::playGate);
    s.lp().trig = 0;
    s.lp().release = 0.02f;
    s.render (0, 4800, stoppedTiming());
    EXPECT_LT (largestStep (s.left), 1e-9f);
    s.render (4800, 9600, playingTiming (120.0, 4800));
    EXPECT_GT (std::fabs (s.left[9000]) + std::fabs (s.left[9001]), 0.01f);
    s.render (14400, 9600, stoppedTiming());
    EXPECT_EQ (s.left.back(), 0.0f) << "faded with the release time after the stop";
}

TEST (LayerPlayModes, ChopPlaysOneSlicePerNoteInEachOrder)
{
    const int sliceFrames = 2400;
    const std::vector<int> notes = { 60, 62, 61, 63, 64, 60 };
    struct Case { int order; std::vector<int> expected; };
    const std::vector<Case> cases = {
        { LayerBlock::orderInOrder, { 0, 1, 2, 3, 0, 1 } },
        { LayerBlock::orderByNote, { 0, 2, 1, 3, 0, 0 } },        // root 60, modulo 4
        { LayerBlock::orderSongPosition, { 0, 1, 2, 3, 0, 1 } },  // notes every beat of a 4-beat loop
        // The engine's hash of seed 1, the song position in 48ths of a beat and slot 0, taken modulo 4.
        { LayerBlock::orderRandom, { 3, 2, 2, 2, 3, 3 } },
    };
    for (const auto& c : cases)
    {
        Slot s (steppedSample (4, sliceFrames), LayerBlock::playChop);
        setSlices (s.layer(), 4);
        s.layer().loopBeats = 4.0;
        s.layer().rootNote = 60.0f;
        s.lp().order = c.order;
        s.lp().attack = 0.0005f;
        const auto e = playingTiming (120.0);   // a beat is 24000 samples
        std::vector<int64_t> times;
        for (size_t k = 0; k < notes.size(); ++k)
            times.push_back ((int64_t) k * 24000);
        s.render (0, (int) notes.size() * 24000, e, [&] (int64_t t)
        {
            for (size_t k = 0; k < times.size(); ++k)
                if (t == times[k])
                    s.noteOn (t, -1, notes[k], 1.0f, &e);
        }, times);
        for (size_t k = 0; k < notes.size(); ++k)
            EXPECT_EQ (sliceAt (s.left, (size_t) times[k] + 1000), c.expected[k]) << "order " << c.order << " note " << k;
        for (size_t k = 0; k < notes.size(); ++k)
            EXPECT_EQ (s.left[(size_t) times[k] + 2450], 0.0f) << "one slice only: it ends at the next slice frame";
    }
}

TEST (LayerPlayModes, ChopRandomRepeatsTheSameSlicesOnEveryPassOfALoopingSong)
{
    // A 2-bar song loop with notes on eight positions, played three times by a host that loops.
    // The slot has counted more notes on every later pass, yet each pass picks the same slices.
    const int sliceFrames = 1200;
    Slot s (steppedSample (8, sliceFrames), LayerBlock::playChop);
    setSlices (s.layer(), 8);
    s.lp().order = LayerBlock::orderRandom;
    s.lp().attack = 0.0005f;
    s.params.seed = 7;
    const double positions[] = { 0.0, 1.0, 1.5, 2.75, 4.0, 5.25, 6.0, 7.5 };
    std::vector<std::vector<int>> passes;
    int64_t clock = 0;
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto e = playingTiming (120.0, clock, 0.0);   // the host jumps back to beat 0
        std::vector<int64_t> times;
        for (double b : positions)
            times.push_back (clock + (int64_t) (b * 24000.0));
        const size_t base = s.left.size();
        s.render (clock, 8 * 24000, e, [&] (int64_t t)
        {
            for (auto T : times)
                if (t == T)
                    s.noteOn (t, -1, 60, 1.0f, &e);
        }, times);
        std::vector<int> slices;
        for (auto T : times)
            slices.push_back (sliceAt (s.left, base + (size_t) (T - clock) + 600));
        passes.push_back (slices);
        clock += 8 * 24000;
    }
    EXPECT_EQ (passes[0], passes[1]);
    EXPECT_EQ (passes[0], passes[2]);
    EXPECT_GE (std::set<int> (passes[0].begin(), passes[0].end()).size(), 3u) << "the choice still varies";

    // Another seed picks other slices.
    Slot other (steppedSample (8, sliceFrames), LayerBlock::playChop);
    setSlices (other.layer(), 8);
    other.lp().order = LayerBlock::orderRandom;
    other.params.seed = 8;
    const auto e = playingTiming (120.0);
    std::vector<int64_t> times;
    for (double b : positions)
        times.push_back ((int64_t) (b * 24000.0));
    other.render (0, 8 * 24000, e, [&] (int64_t t)
    {
        for (auto T : times)
            if (t == T)
                other.noteOn (t, -1, 60, 1.0f, &e);
    }, times);
    std::vector<int> slices;
    for (auto T : times)
        slices.push_back (sliceAt (other.left, (size_t) T + 600));
    EXPECT_NE (slices, passes[0]);
}

TEST (LayerPlayModes, TempoLockedBeatsLoopLandsEveryBeat)
{
    // A one-bar loop of four beats recorded at 120 BPM, a click on every beat.
    const int frames = 96000;
    for (double bpm : { 80.0, 100.0, 140.0 })
    {
        Slot s (makeSample (clicks (frames, 24000, 48)), LayerBlock::playGate, LayerBlock::warpBeats);
        setSlices (s.layer(), 4);
        s.layer().tempoLocked = true;
        s.layer().loopBeats = 4.0;
        s.lp().trig = 0;
        s.lp().attack = 0.0005f;
        const auto e = playingTiming (bpm, 0, 0.0);
        const double spb = e.samplesPerBeat;
        const int total = (int) (spb * 9.5);
        s.render (0, total, e);
        std::vector<double> errors;
        for (int beat = 1; beat <= 9; ++beat)
        {
            const double exact = beat * spb;
            const int found = firstAbove (s.left, 0.01f, (size_t) (exact - spb * 0.5));
            ASSERT_GE (found, 0) << bpm << " BPM beat " << beat;
            errors.push_back (found - exact);
            EXPECT_LE (std::fabs (found - exact), 1.0) << bpm << " BPM beat " << beat;
        }
        double worst = 0.0;
        for (double x : errors)
            worst = std::max (worst, std::fabs (x));
        RecordProperty ("worstBeatError" + std::to_string ((int) bpm), std::to_string (worst));
    }
}

TEST (LayerPlayModes, ChunkLimitEndsChunksOnSliceBoundaries)
{
    Slot s (makeSample (clicks (96000, 24000)), LayerBlock::playGate, LayerBlock::warpBeats);
    setSlices (s.layer(), 4);
    s.layer().tempoLocked = true;
    s.layer().loopBeats = 4.0;
    const auto e = playingTiming (100.0);   // 28800 samples per beat
    const auto ctx = s.context();
    EXPECT_EQ (s.block.chunkLimit (ctx, e, 0), 256);
    EXPECT_EQ (s.block.chunkLimit (ctx, e, 28800 - 100), 100);
    EXPECT_EQ (s.block.chunkLimit (ctx, e, 28800), 256);
    EXPECT_EQ (s.block.chunkLimit (ctx, e, 4 * 28800 - 1), 1) << "the loop end is a boundary too";
    auto stopped = e;
    stopped.playing = false;
    EXPECT_EQ (s.block.chunkLimit (ctx, stopped, 28800 - 100), 256);
    s.lp().play = LayerBlock::playHit;
    EXPECT_EQ (s.block.chunkLimit (s.context(), e, 28800 - 100), 256);
}

TEST (LayerPlayModes, RepitchLoopFollowsTheSongAndCorrectsDrift)
{
    // A not-locked Repitch loop: position follows the song; a jump restarts the voice.
    std::vector<float> ramp (96000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 96000.0f;
    Slot s (makeSample (ramp), LayerBlock::playGate, LayerBlock::warpRepitch);
    s.lp().trig = 0;
    s.layer().loopBeats = 4.0;
    auto e = playingTiming (120.0);
    s.render (0, 12000, e);
    const auto& v = s.block.voices[(size_t) s.block.continuousVoice];
    EXPECT_NEAR (v.position, 12000.0, 2.0);
    // The host jumps to beat 2 (frame 48000).
    auto jumped = playingTiming (120.0, 12000, 2.0);
    s.render (12000, 4800, jumped);
    const auto& w = s.block.voices[(size_t) s.block.continuousVoice];
    EXPECT_NEAR (w.position, 48000.0 + 4800.0, 2.0);
    EXPECT_LT (largestStep (s.left, 1000), 0.02f) << "the restart is declicked";
}

TEST (LayerPlayModes, TriggersWithRatchetsAndLengths)
{
    Slot s (makeSample (sine (220.0, 4800)), LayerBlock::playHit);
    const auto ctx0 = s.context();
    int32_t next = 100;
    auto nextId = [&] { return next++; };
    pliven::PlannedNote out[LayerBlock::maxPlannedNotes];

    // A step with ratchet 3 and length 2: three notes 2/3 of a step apart, v, 0.8 v, 0.8 v.
    s.lp().length = 0.5f;
    pliven::Step step;
    step.on = 1;
    step.ratchet = 3;
    step.length = 2;
    step.velocity = 0.5f;
    step.pitch = 3;
    const double sps = 6000.0;
    int count = s.block.planTrigger (s.context(), 10000, -1, -1, 1.0f, &step, sps, false, nextId, out);
    ASSERT_EQ (count, 6);
    EXPECT_EQ (out[0].time, 10000);
    EXPECT_EQ (out[2].time, 10000 + 4000);
    EXPECT_EQ (out[4].time, 10000 + 8000);
    EXPECT_FLOAT_EQ (out[0].velocity, 0.5f);
    EXPECT_FLOAT_EQ (out[2].velocity, 0.4f);
    EXPECT_EQ (out[1].noteOn, false);
    EXPECT_EQ (out[1].time, 10000 + 2000) << "half of the ratchet spacing";
    EXPECT_EQ (out[0].stepPitch, 3);

    // A one-shot Hit with length 1: one note-on, no identity, no note-off.
    s.lp().length = 1.0f;
    count = s.block.planTrigger (ctx0, 20000, 5, 60, 0.7f, nullptr, sps, true, nextId, out);
    ASSERT_EQ (count, 1);
    EXPECT_EQ (out[0].noteId, -1);

    // From a hit with length 0.5 and hits 500 ms apart: released 250 ms after the hit.
    s.lp().length = 0.5f;
    count = s.block.planTrigger (s.context(), 20000 + 24000, 6, 60, 0.7f, nullptr, sps, true, nextId, out);
    ASSERT_EQ (count, 2);
    EXPECT_EQ (out[0].noteId, 6);
    EXPECT_EQ (out[1].time, 20000 + 24000 + 12000);

    // The first trigger after more than 4 s uses the step as its gate reference.
    count = s.block.planTrigger (s.context(), 20000 + 24000 + 5 * 48000, 7, 60, 0.7f, nullptr, sps, true, nextId, out);
    ASSERT_EQ (count, 2);
    EXPECT_EQ (out[1].time - out[0].time, 3000);
}

TEST (LayerPlayModes, OnlyPlayableSlotsStartVoices)
{
    Slot s (makeSample (sine (220.0, 4800)), LayerBlock::playHit);
    s.lp().on = false;
    EXPECT_FALSE (s.noteOn (0, -1));
    s.lp().on = true;
    s.params.mode = 1;
    EXPECT_FALSE (s.noteOn (0, -1)) << "outside LAYERS";
    s.params.mode = 0;
    s.layer().end = 10;
    EXPECT_FALSE (s.noteOn (0, -1)) << "region under 16 frames";
    s.layer().end = 4800;
    s.layer().start = 100000;   // corrupt region: clamped, too short
    EXPECT_FALSE (s.noteOn (0, -1));
    s.layer().start = 0;
    EXPECT_TRUE (s.noteOn (0, -1));
    EXPECT_EQ (s.block.activeVoiceCount(), 1);
}

TEST (LayerPlayModes, GuideGatedLoopKeepsItsSongPosition)
{
    std::vector<float> ramp (96000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.1f + 0.8f * (float) i / 96000.0f;
    Slot s (makeSample (ramp), LayerBlock::playGate, LayerBlock::warpRepitch);
    s.lp().trig = 1;
    s.lp().attack = 0.0005f;
    s.layer().loopBeats = 4.0;
    const auto e = playingTiming (120.0);
    // The gate opens at beat 1.5 and again at beat 3: the loop plays from those song positions.
    s.render (0, 96000, e, [&] (int64_t t)
    {
        if (t == 36000) s.noteOn (t, 1, -1, 1.0f, &e);
        if (t == 40800) s.block.noteOff (1);
        if (t == 72000) s.noteOn (t, 2, -1, 1.0f, &e);
    }, { 36000, 40800, 72000 });
    const float gain = 1.0f;   // velocity 1: gate gain 1
    EXPECT_NEAR (s.left[36000 + 2000] / gain, 0.1f + 0.8f * 38000.0f / 96000.0f, 0.01f);
    EXPECT_NEAR (s.left[72000 + 2000] / gain, 0.1f + 0.8f * 74000.0f / 96000.0f, 0.01f);
}

namespace
{
/** A song-locked Gate loop of four slices in the Slice warp, three semitones up. */
struct SliceLoop : Slot
{
    explicit SliceLoop (std::shared_ptr<pliven::SampleData> sample) : Slot (std::move (sample), LayerBlock::playGate, LayerBlock::warpSlice)
    {
        setSlices (layer(), 4);
        layer().tempoLocked = true;
        layer().loopBeats = 4.0;
        lp().trig = 0;
        lp().pitch = 3.0f;
    }

    int continuousType() const
    {
        return block.continuousVoice >= 0 ? block.voices[(size_t) block.continuousVoice].type : -1;
    }
};
} // namespace

TEST (LayerPlayModes, SliceWarpLoopPlaysTheTransposedBankCopy)
{
    auto sample = steppedSample (4, 24000);
    addConstantCopy (*sample, 10, 0.25f);   // the +3 copy
    SliceLoop s (sample);
    const auto e = playingTiming (120.0);
    s.render (0, 30000, e);
    EXPECT_EQ (LayerBlock::effectiveWarp (s.context(), LayerBlock::playGate), LayerBlock::warpSlice);
    EXPECT_NEAR (s.left[10000], 0.25f, 1e-3);
    EXPECT_NEAR (s.left[26000], 0.25f, 1e-3) << "the next slice starts on its beat from the same copy";
}

TEST (LayerPlayModes, ASliceLoopPlaysThroughComplexUntilItsCopyArrivesThenPlaysTheCopy)
{
    auto sample = steppedSample (4, 24000);
    addConstantCopy (*sample, 9, 0.5f);   // +2 is there, +3 still renders
    SliceLoop s (sample);
    const auto e = playingTiming (120.0);
    s.render (0, 30000, e);
    EXPECT_EQ (s.continuousType(), pliven::LayerVoice::complexEngine);

    // The copy lands mid-slice: the loop moves over to it at once, with a declick fade.
    addConstantCopy (*sample, 10, 0.25f);
    s.render (30000, 10000, e);
    EXPECT_EQ (s.continuousType(), pliven::LayerVoice::shiftBank);
    EXPECT_NEAR (s.left[36000], 0.25f, 1e-3);
    for (size_t i = 30000; i < 40000; ++i)
        ASSERT_LT (std::fabs (s.left[i] - s.left[i - 1]), 0.05f) << "no click at " << i;
}

TEST (LayerPlayModes, SmallLoopDriftIsCorrectedByFifteenPercentPerChunk)
{
    std::vector<float> ramp (96000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 96000.0f;
    Slot s (makeSample (ramp), LayerBlock::playGate, LayerBlock::warpRepitch);
    s.lp().trig = 0;
    const auto e = playingTiming (120.0);
    s.render (0, 2560, e);
    auto& v = s.block.voices[(size_t) s.block.continuousVoice];
    const int voice = s.block.continuousVoice;
    v.position -= 40.0;   // 40 frames behind the song
    s.render (2560, 256, e);
    ASSERT_EQ (s.block.continuousVoice, voice) << "kept, not restarted";
    // The correction is applied at the chunk start, then the chunk plays 256 frames.
    EXPECT_NEAR (s.block.voices[(size_t) voice].position, 2560.0 + 256.0 - 40.0 * 0.85, 1e-6);
}

} // namespace layerplaymodestest
