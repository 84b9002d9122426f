// The guide voices: the ring readers, self layers replaying the track (Hit, Gate, Free with
// "Follow notes"), voice stealing, and reads that must never reach audio not yet recorded.

#include "Correlation.h"
#include "TrackTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace guidevoicestest
{

namespace
{
using namespace tracktest;

/** A running rig whose layer 1 is the track itself, on, replaying each guide hit (Hit play). */
struct SelfHitRig
{
    Rig rig { rate, false, true };
    std::unique_ptr<RenderSnapshot> snap = trackSnapshot();

    SelfHitRig()
    {
        rig.snapshot = snap.get();
        rig.params = quietTrackParams();
        auto& l1 = rig.params.layers[0];
        l1.on = true;
        l1.trig = Engine::trigGuide;
        l1.play = LayerBlock::playHit;
    }
};

ScheduledEvent voiceEvent (int64_t time, float gain, float hold)
{
    ScheduledEvent e;
    e.time = time;
    e.kind = eventGuideVoice;
    e.replay.gain = gain;
    e.replay.hold = hold;
    e.replay.release = 0.05f;
    return e;
}

TEST (GuideVoices, TheRingReadIsCubicAndTheShifterAtRatioOneIsThePlainRead)
{
    Rig rig;
    auto& e = *rig.engine;
    // A ramp is reproduced exactly between its samples by the cubic.
    std::vector<float> ramp (4096);
    for (int i = 0; i < 4096; ++i)
        ramp[(size_t) i] = 0.0001f * (float) i;
    rig.renderMono (4096, ramp.data());

    for (const double x : { 100.0, 100.25, 1000.5, 2047.875 })
    {
        float l, r;
        e.readGuide (x, l, r);
        EXPECT_NEAR (l, 0.0001 * x, 1e-6) << x;
        EXPECT_EQ (l, r);

        float sl, sr;
        double phase = 0.4;
        e.readGuideShifted (x, 1.0, phase, 768, sl, sr);
        EXPECT_EQ (sl, l) << x;
        EXPECT_EQ (phase, 0.0);
    }

    // Shifted up an octave, the two taps still read recorded audio only and weigh to 1.
    double phase = 0.0;
    for (int k = 0; k < 768; ++k)
    {
        float l, r;
        e.readGuideShifted (4000.0, 2.0, phase, 768, l, r);
        EXPECT_LE (l, 0.0001f * (float) e.newestReadable() + 1e-5f);
        EXPECT_GT (l, 0.0001f * (4000.0f - 800.0f));
    }
}

TEST (GuideVoices, SelfHitReplaysEveryHitFromItsOwnOnsetAndDiesAwayWithin35Ms)
{
    SelfHitRig hit;
    auto& rig = hit.rig;
    auto& l1 = rig.params.layers[0];
    l1.length = 0.05f;

    // Kicks and hats in turn, so a replay from the wrong hit would not match.
    std::vector<float> guide ((size_t) (4.5 * rate), 0.0f);
    for (int k = 0; k < 8; ++k)
        addBurst (guide, k * beat, k % 2 == 0);
    const auto out = renderWithTail (rig, guide, rig.engine->latency);
    const int latency = rig.engine->latency;

    for (int k = 1; k < 8; ++k)
    {
        const int onset = k * beat + latency;
        const float peak = peakIn (out, onset, onset + (int) (0.01 * rate));
        ASSERT_GT (peak, 0.05f) << "hit " << k;
        EXPECT_LT (peakIn (out, onset - (int) (0.005 * rate), onset - 8), 1e-6f) << "hit " << k << " replayed early";

        // The replay is the hit itself: the output follows the input of its own onset.
        const int from = (int) (0.002 * rate);
        EXPECT_GT (pliventest::normalisedCorrelation ([&] (int i) { return out[(size_t) (onset + from + i)]; },
                                                      [&] (int i) { return guide[(size_t) (k * beat + from + i)]; },
                                                      (int) (0.01 * rate)),
                   0.95) << "hit " << k;

        const float after = peakIn (out, onset + (int) (0.035 * rate), onset + (int) (0.3 * rate));
        EXPECT_LT (after, 0.001f * peak) << "hit " << k << " is still sounding 35 ms after its onset";
    }
}

TEST (GuideVoices, WidthSpreadsTheSelfHitLayersPan)
{
    struct Case { float width, pan, spread; };
    for (const auto c : { Case { 0.0f, 0.5f, 0.2f }, Case { 1.0f, 0.5f, 0.8f }, Case { 1.0f, -1.0f, -1.0f }, Case { 0.6f, 0.0f, 0.0f } })
    {
        SelfHitRig hit;
        hit.rig.params.width = c.width;
        hit.rig.params.layers[0].pan = c.pan;
        std::vector<float> guide ((size_t) beat, 0.0f);
        addBurst (guide, beat / 4, true);
        std::vector<GuideVoice> started;
        for (size_t at = 0; at + 256 <= guide.size(); at += 256)
        {
            hit.rig.renderMono (256, guide.data() + at);
            for (const auto& v : hit.rig.engine->guideVoices)
                if (v.active && started.empty())
                    started.push_back (v);
        }
        ASSERT_EQ (started.size(), 1u) << c.width << " " << c.pan;
        EXPECT_NEAR (started[0].panLeft, std::sqrt (2.0f) * std::sqrt ((1.0f - c.spread) / 2.0f), 1e-5f) << c.width << " " << c.pan;
        EXPECT_NEAR (started[0].panRight, std::sqrt (2.0f) * std::sqrt ((1.0f + c.spread) / 2.0f), 1e-5f) << c.width << " " << c.pan;
    }
}

TEST (GuideVoices, ReverseWithoutAHitInTheLastFourSecondsPlaysForward)
{
    SelfHitRig hit;
    auto& rig = hit.rig;
    auto& l1 = rig.params.layers[0];
    l1.reverse = true;

    std::vector<float> guide ((size_t) rate, 0.0f);
    addBurst (guide, beat / 2, true);
    bool reversed = false;
    float loudest = 0.0f;
    for (size_t at = 0; at + 256 <= guide.size(); at += 256)
    {
        const auto out = rig.renderMono (256, guide.data() + at);
        loudest = std::max (loudest, peakIn (out, 0, 256));
        for (const auto& v : rig.engine->guideVoices)
            reversed = reversed || (v.active && v.reverse);
    }
    EXPECT_FALSE (reversed);
    EXPECT_GT (loudest, 0.1f);
}

/** Free trigger with "Follow notes" on a self layer, guided by the host's MIDI over a 220 Hz tone. */
struct FollowingRig
{
    Rig rig { rate, false, false };
    std::unique_ptr<RenderSnapshot> snap = trackSnapshot();

    FollowingRig()
    {
        rig.snapshot = snap.get();
        rig.params = quietTrackParams();
        rig.params.guide = Engine::guideMidi;
        auto& l1 = rig.params.layers[0];
        l1.on = true;
        l1.trig = Engine::trigFree;
        l1.notes = true;
    }

    void run (int samples, int noteOn = -1, int noteOff = -1)
    {
        if (noteOn >= 0)
            rig.midi.push_back ({ 0, noteOn, 0.8f, true });
        if (noteOff >= 0)
            rig.midi.push_back ({ 0, noteOff, 0.0f, false });
        for (int done = 0; done < samples; done += 256)
        {
            std::vector<float> block (256);
            for (int i = 0; i < 256; ++i)
                block[(size_t) i] = 0.4f * (float) std::sin (2.0 * M_PI * 220.0 * (double) (rig.engine->clock + i) / rate);
            rig.renderMono (256, block.data());
        }
    }

    const GuideVoice* onlyVoice() const
    {
        const GuideVoice* found = nullptr;
        for (const auto& v : rig.engine->guideVoices)
            if (v.active)
            {
                if (found != nullptr)
                    return nullptr;
                found = &v;
            }
        return found;
    }
};

TEST (GuideVoices, FreeFollowNotesKeepsOneVoiceThatGlidesToEachNoteAndIgnoresNoteOffs)
{
    FollowingRig f;
    f.run (24000, 60);
    const auto* v = f.onlyVoice();
    ASSERT_NE (v, nullptr);
    EXPECT_EQ (v->targetNote, 60.0f);
    EXPECT_EQ (v->voiceNoteId, trackNoteId (0));
    EXPECT_NEAR (12.0 * std::log2 (v->ratio), 60.0 - 57.0, 0.3); // the 220 Hz track is note 57

    f.run (24000, 64);
    v = f.onlyVoice();
    ASSERT_NE (v, nullptr);
    EXPECT_EQ (v->targetNote, 64.0f);
    EXPECT_NEAR (12.0 * std::log2 (v->ratio), 64.0 - 57.0 - 12.0, 0.3); // "Nearest octave" takes a fourth down

    f.rig.params.layers[0].fold = false;
    f.run (24000);
    EXPECT_NEAR (12.0 * std::log2 (v->ratio), 64.0 - 57.0, 0.3);

    f.run (24000, -1, 64);
    v = f.onlyVoice();
    ASSERT_NE (v, nullptr);
    EXPECT_FALSE (v->released);
}

TEST (GuideVoices, TheContinuousSelfVoiceEndsWhenItsLayerStopsBeingAFreeNotesSelfLayer)
{
    struct Case
    {
        const char* change;
        void (*apply) (FollowingRig&);
    };
    const Case cases[] {
        { "layer switched off", [] (FollowingRig& f) { f.rig.params.layers[0].on = false; } },
        { "source becomes a sample slot without one", [] (FollowingRig& f) { f.snap->layers[0].kind = sourceEmpty; } },
        { "trigger becomes Guide", [] (FollowingRig& f) { f.rig.params.layers[0].trig = Engine::trigGuide; } },
        { "Follow notes off", [] (FollowingRig& f) { f.rig.params.layers[0].notes = false; } },
        { "mode becomes FILL", [] (FollowingRig& f) { f.rig.params.mode = Engine::modeFill; } },
        { "no snapshot while a preset loads", [] (FollowingRig& f) { f.rig.snapshot = nullptr; } },
    };
    for (const auto& c : cases)
    {
        FollowingRig f;
        f.run (24000, 60);
        ASSERT_EQ (f.rig.engine->countGuideVoices(), 1) << c.change;
        c.apply (f);
        f.run (24000); // the transport is stopped: nothing else would end it
        EXPECT_EQ (f.rig.engine->countGuideVoices(), 0) << c.change;
    }

    // Unchanged, it plays on.
    FollowingRig f;
    f.run (24000, 60);
    f.run (48000);
    EXPECT_EQ (f.rig.engine->countGuideVoices(), 1);
}

TEST (GuideVoices, HeldVoicesAreNeverStolenAndOneShotsStealTheQuietestOfThemselves)
{
    Rig rig;
    auto& e = *rig.engine;
    rig.renderMono (8192);

    for (int i = 0; i < Engine::numGuideVoices; ++i)
        e.startGuideVoice (voiceEvent (0, 0.5f, -1.0f), e.clock - e.latency);
    e.startGuideVoice (voiceEvent (0, 1.0f, 0.2f), e.clock - e.latency);
    for (const auto& v : e.guideVoices)
        EXPECT_LT (v.hold, 0.0f) << "a held voice was stolen";

    Rig shots;
    auto& s = *shots.engine;
    shots.renderMono (8192);
    for (int i = 0; i < Engine::numGuideVoices; ++i)
        s.startGuideVoice (voiceEvent (0, i == 5 ? 0.01f : 0.5f + 0.01f * (float) i, 1.0f), s.clock - s.latency);
    shots.renderMono (256);
    s.startGuideVoice (voiceEvent (0, 0.9f, 1.0f), s.clock - s.latency);
    EXPECT_EQ (s.guideVoices[5].gain, 0.9f);
    EXPECT_EQ (s.countGuideVoices(), Engine::numGuideVoices);
}

TEST (GuideVoices, AFastPlainReadStopsAtTheNewestRecordedAudio)
{
    for (const float pitch : { 12.0f, 24.0f })
    {
        SelfHitRig hit;
        auto& rig = hit.rig;
        auto& e = *rig.engine;
        // Whatever the ring holds beyond the recorded input is a marker that must never sound.
        std::fill (e.guideRingL.begin(), e.guideRingL.end(), 0.5f);
        std::fill (e.guideRingR.begin(), e.guideRingR.end(), 0.5f);

        auto& l1 = rig.params.layers[0];
        l1.warp = LayerBlock::warpRepitch;
        l1.pitch = pitch;

        // A hat: it has died away by the time the replay could catch up with the input.
        std::vector<float> guide ((size_t) rate, 0.0f);
        addBurst (guide, beat / 2, false);
        const auto out = renderWithTail (rig, guide, e.latency, 128);
        const int onset = beat / 2 + e.latency;
        EXPECT_GT (peakIn (out, onset, onset + 480), 0.05f) << pitch;
        EXPECT_LT (peakIn (out, onset + (int) (0.03 * rate), (int) out.size()), 0.01f) << pitch << ": unrecorded audio was read";
        EXPECT_EQ (e.countGuideVoices(), 0) << pitch;
    }
}

TEST (GuideVoices, AHeldSelfReplayOfAStepEndsWithItsStep)
{
    // Gate play triggered by the pattern in the guide's gaps: no guide gate or MIDI note ever
    // closes these notes, so each must end by itself.
    Rig rig (rate, false, true);
    auto snap = trackSnapshot();
    rig.snapshot = snap.get();
    rig.params = quietTrackParams();
    auto& l1 = rig.params.layers[0];
    l1.on = true;
    l1.trig = Engine::trigPattern;
    l1.play = LayerBlock::playGate;

    const auto noise = steadyNoise ((int) (6 * rate));
    int most = 0;
    for (size_t at = 0; at + 512 <= noise.size(); at += 512)
    {
        rig.renderMono (512, noise.data() + at);
        most = std::max (most, rig.engine->countGuideVoices());
    }
    EXPECT_GT (most, 0);
    EXPECT_LE (most, 3);
}
} // namespace

namespace
{
struct HeldReplay
{
    int64_t start = 0, source = 0, released = -1;
};

/** Runs a self layer of the given play and trigger over kicks on every beat, recording each
    held replay: when it started, where it reads from and when it was released. */
std::vector<HeldReplay> heldReplays (int play, int trig, float length)
{
    SelfHitRig hit;
    auto& rig = hit.rig;
    auto& l1 = rig.params.layers[0];
    l1.play = play;
    l1.trig = trig;
    l1.length = length;

    const auto guide = kicksOnBeats (4.0);
    std::vector<HeldReplay> found;
    std::array<int, Engine::numGuideVoices> entry {};
    entry.fill (-1);
    for (size_t at = 0; at + 64 <= guide.size(); at += 64)
    {
        rig.renderMono (64, guide.data() + at);
        const int64_t now = rig.engine->clock - rig.engine->latency;
        for (int v = 0; v < Engine::numGuideVoices; ++v)
        {
            const auto& voice = rig.engine->guideVoices[(size_t) v];
            if (! voice.active || voice.hold >= 0.0f)
                continue;
            if (entry[(size_t) v] < 0 || found[(size_t) entry[(size_t) v]].start != voice.startTime)
            {
                entry[(size_t) v] = (int) found.size();
                found.push_back ({ voice.startTime, voice.sourcePosition });
            }
            auto& replay = found[(size_t) entry[(size_t) v]];
            if (voice.released && replay.released < 0)
                replay.released = now;
        }
    }
    return found;
}
} // namespace

TEST (GuideVoices, GateHoldsTheTrackFromEachHitForLengthTimesTheTimeSinceThePrevious)
{
    const auto replays = heldReplays (LayerBlock::playGate, Engine::trigGuide, 0.5f);
    ASSERT_GE (replays.size(), 6u);
    for (size_t k = 1; k < replays.size(); ++k)
    {
        const auto& r = replays[k];
        EXPECT_EQ (r.source, r.start) << k;
        EXPECT_EQ (r.start % beat, replays[1].start % beat) << k << ": not on the hit";
        ASSERT_GE (r.released, 0) << k;
        EXPECT_LE (r.released - r.start, beat / 2 + 64) << k; // half of the 500 ms since the previous hit
    }
}

TEST (GuideVoices, ChopOnAStepReplaysTheHitBeforeIt)
{
    // A self layer with trigger Pattern plays its steps on the guide's hits (from the hit) and
    // in its gaps (from the newest hit before the step).
    const auto replays = heldReplays (LayerBlock::playChop, Engine::trigPattern, 1.0f);
    int onHits = 0, inGaps = 0;
    for (const auto& r : replays)
    {
        const int64_t kick = (r.start / beat) * beat;
        if (r.source == r.start)
        {
            EXPECT_LT (r.start - kick, (int64_t) (0.01 * rate)) << r.start << ": a hit replay away from the kick";
            ++onHits;
            continue;
        }
        EXPECT_GT (r.start - kick, (int64_t) (0.01 * rate)) << r.start;
        EXPECT_LT (std::abs (r.source - kick), (int64_t) (0.01 * rate)) << r.start << " replays " << r.source;
        ++inGaps;
    }
    EXPECT_GE (onHits, 7);
    EXPECT_GE (inGaps, 8);
}

} // namespace guidevoicestest
