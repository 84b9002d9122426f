// Guide following on synthetic guides: audio hits with their band, close pairs, silence, host
// MIDI, the guide clip, the side-chain, the source choice and key following.

#include "EngineTestKit.h"

namespace guidefollowingtest
{

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;

/** A snapshot whose first layer holds a sample and answers the guide. */
std::unique_ptr<RenderSnapshot> guideSnapshot (const std::shared_ptr<SampleData>& sample)
{
    auto s = std::make_unique<RenderSnapshot>();
    s->layers[0].kind = sourceSample;
    s->layers[0].sample = sample;
    s->layers[0].end = sample->frames;
    return s;
}

int sampleOfBeat (double beat) { return (int) std::lround (beat * rate / 2.0); } // 120 BPM

/** A tone burst that rings for a while (50 ms decay), so its note is still open 60 ms later. */
void addRingingBurst (std::vector<float>& signal, int at, double hz)
{
    for (int i = 0; i < (int) (0.3 * rate) && at + i < (int) signal.size(); ++i)
        signal[(size_t) (at + i)] += 0.5f * (float) std::sin (2.0 * M_PI * hz * i / rate) * std::exp (-i / (0.05f * (float) rate));
}
} // namespace

TEST (GuideFollowing, AudioHitsAreReportedAtTheirOnsetWithTheirBand)
{
    Rig rig (rate, false, true);
    std::vector<float> guide ((size_t) (2.0 * rate), 0.0f);
    addBurst (guide, 12000, true);   // kick at beat 0.5
    addBurst (guide, 36000, false);  // hat at beat 1.5
    addBurst (guide, 60000, true);   // kick at beat 2.5

    std::vector<HitEvent> hits;
    int firstReportedAtSample = -1;
    for (size_t at = 0; at < guide.size(); at += 256)
    {
        rig.renderMono (256, guide.data() + at);
        auto got = rig.hitsOfKind (hitGuide);
        if (! got.empty() && firstReportedAtSample < 0)
            firstReportedAtSample = (int) (at + 256);
        hits.insert (hits.end(), got.begin(), got.end());
    }

    ASSERT_EQ (hits.size(), 3u);
    const int onsets[] = { 12000, 36000, 60000 };
    const int bands[] = { 1, 3, 1 };
    for (size_t k = 0; k < 3; ++k)
    {
        // Reported at the input-clock time at which the hit began (within the 8 ms look-back).
        const double reported = hits[k].beat * rate / 2.0;
        EXPECT_NEAR (reported, onsets[k], 400.0) << k;
        EXPECT_LE (reported, onsets[k] + 64.0) << k;
        EXPECT_EQ (hits[k].lane, bands[k]) << k;
    }
    // A hit is confirmed 50 ms (2400 samples) after its onset.
    EXPECT_GE (firstReportedAtSample, 12000 + 2400 - 400);
    EXPECT_LE (firstReportedAtSample, 12000 + 2400 + 256);
}

TEST (GuideFollowing, SilenceGivesNoHits)
{
    Rig rig (rate, false, true);
    std::vector<float> quiet ((size_t) rate, 0.0f);
    rig.renderSignal (quiet);
    EXPECT_TRUE (rig.hitsOfKind (hitGuide).empty());
}

TEST (GuideFollowing, ClosePairsGiveOneHitAndSpacedPairsCloseTheFirstGate)
{
    struct Case { int gapMs; size_t reported; };
    for (auto c : { Case { 30, 1 }, Case { 60, 2 } })
    {
        Rig rig (rate, false, true);
        std::vector<float> guide ((size_t) rate, 0.0f);
        const int second = 10000 + (int) (c.gapMs * rate / 1000.0);
        addRingingBurst (guide, 10000, 1000.0);
        addRingingBurst (guide, second, 1500.0);

        std::vector<ScheduledEvent> offs;
        std::vector<HitEvent> hits;
        for (size_t at = 0; at < guide.size(); at += 128)
        {
            rig.renderMono (128, guide.data() + at);
            for (int k = 0; k < rig.engine->events.count; ++k)
                if (rig.engine->events.entries[(size_t) k].kind == eventNoteOffAll)
                    offs.push_back (rig.engine->events.entries[(size_t) k]);
            auto got = rig.hitsOfKind (hitGuide);
            hits.insert (hits.end(), got.begin(), got.end());
        }
        EXPECT_EQ (hits.size(), c.reported) << c.gapMs;
        if (c.reported == 2)
        {
            ASSERT_FALSE (offs.empty());
            // The first note ends where the second hit begins.
            const double secondOnset = hits[1].beat * rate / 2.0;
            EXPECT_NEAR ((double) offs.front().time, secondOnset, 1.0);
        }
    }
}

TEST (GuideFollowing, HostMidiNoteOnIsSeenAtItsExactSample)
{
    for (const int k : { 0, 1, 137, 255, 256, 511, 2047 })
    {
        Rig rig (rate, false, true);
        rig.params.guide = Engine::guideMidi;
        auto sample = silentSample();
        auto snapshot = guideSnapshot (sample);
        rig.snapshot = snapshot.get();
        rig.renderMono (4096);
        const int64_t blockStart = rig.engine->clock;
        const double blockBeat = rig.transport.ppq;

        rig.midi = { { k, 64, 0.5f, true }, { k + 10, 64, 0.0f, false } };
        rig.renderMono (2048 + 64);
        auto hits = rig.drainHits();
        ASSERT_EQ (hits.size(), 2u) << k;
        EXPECT_EQ (hits[0].kind, hitGuide);
        EXPECT_EQ (hits[0].note, 64);
        EXPECT_NEAR ((hits[0].beat - blockBeat) * rate / 2.0, k, 1e-6) << k;
        EXPECT_EQ (hits[1].kind, hitLayer); // the guide layer answered
        EXPECT_EQ (hits[1].lane, 0);

        // Its note-off ends every layer's note of that identity at its own sample.
        bool found = false;
        for (int j = 0; j < rig.engine->events.count; ++j)
        {
            const auto& ev = rig.engine->events.entries[(size_t) j];
            found = found || (ev.kind == eventNoteOffAll && ev.time == blockStart + k + 10);
        }
        EXPECT_TRUE (found) << k;
    }
}

TEST (GuideFollowing, HostMidiBeyondTheBlockEndIsTakenAtItsLastSample)
{
    Rig rig (rate, false, true);
    rig.params.guide = Engine::guideMidi;
    rig.midi = { { 900, 60, 1.0f, true } };
    rig.renderMono (100);
    auto hits = rig.hitsOfKind (hitGuide);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_NEAR (hits[0].beat * rate / 2.0, 99.0, 1e-6);
}

TEST (GuideFollowing, AutoFollowsTrackThenMidiForFourSecondsAndClipWins)
{
    Rig rig (rate, false, false);
    rig.renderMono (512);
    EXPECT_EQ (rig.engine->effectiveGuide.load(), Engine::guideTrack);

    // A host note makes Auto follow MIDI in; it does not trigger while the track was followed.
    rig.midi = { { 0, 60, 1.0f, true } };
    rig.renderMono (512);
    EXPECT_TRUE (rig.hitsOfKind (hitGuide).empty());
    rig.renderMono (512);
    EXPECT_EQ (rig.engine->effectiveGuide.load(), Engine::guideMidi);

    std::vector<float> silence ((size_t) (4.0 * rate), 0.0f);
    rig.renderSignal (silence);
    EXPECT_EQ (rig.engine->effectiveGuide.load(), Engine::guideTrack);

    auto clip = std::make_unique<ClipSnapshot>();
    clip->eventCount = 2;
    clip->events[0] = { 0.0, 1.0f, 60, 1, true };
    clip->events[1] = { 1.0, 0.0f, 60, 1, false };
    rig.clip = clip.get();
    rig.renderMono (64);
    EXPECT_EQ (rig.engine->effectiveGuide.load(), Engine::guideClip);
}

TEST (GuideFollowing, SourceChoiceTable)
{
    struct Case { bool instrument; int mode; int guide; bool side; bool clipEvents; int followed; };
    for (auto c : { Case { true, 0, Engine::guideTrack, false, false, Engine::guideMidi },
                    Case { true, 0, Engine::guideAuto, false, false, Engine::guideMidi },
                    Case { false, 0, Engine::guideSidechain, false, false, Engine::guideTrack },
                    Case { false, 0, Engine::guideSidechain, true, false, Engine::guideSidechain },
                    Case { false, 0, Engine::guideClip, false, false, Engine::guideTrack },
                    Case { false, 0, Engine::guideClip, false, true, Engine::guideClip },
                    Case { false, 1, Engine::guideMidi, false, true, Engine::guideTrack },
                    Case { false, 2, Engine::guideClip, false, true, Engine::guideTrack } })
    {
        Rig rig (rate, c.instrument, true);
        rig.params.mode = c.mode;
        rig.params.guide = c.guide;
        rig.useSide = c.side;
        rig.sideL.assign (256, 0.0f);
        rig.sideR.assign (256, 0.0f);
        auto clip = std::make_unique<ClipSnapshot>();
        if (c.clipEvents)
            clip->eventCount = 1;
        rig.clip = clip.get();
        rig.renderMono (256);
        EXPECT_EQ (rig.engine->effectiveGuide.load(), c.followed) << c.instrument << c.mode << c.guide << c.side << c.clipEvents;
    }
}

TEST (GuideFollowing, ClipNotesAreFollowedAtTheirBeatsAcrossLoops)
{
    Rig rig (rate, false, true);
    rig.params.guide = Engine::guideClip;
    auto clip = std::make_unique<ClipSnapshot>();
    clip->lengthBeats = 2.0;
    clip->eventCount = 4;
    clip->events[0] = { 0.5, 0.8f, 62, 1, true };
    clip->events[1] = { 1.0, 0.0f, 62, 1, false };
    clip->events[2] = { 1.0, 0.6f, 128, 1, true }; // a hit without a pitch
    clip->events[3] = { 1.5, 0.0f, 128, 1, false };
    rig.clip = clip.get();

    std::vector<float> silence ((size_t) sampleOfBeat (4.0), 0.0f);
    rig.renderSignal (silence, 500);
    auto hits = rig.hitsOfKind (hitGuide);
    ASSERT_EQ (hits.size(), 4u);
    const double beats[] = { 0.5, 1.0, 2.5, 3.0 };
    const int notes[] = { 62, -1, 62, -1 };
    for (size_t k = 0; k < 4; ++k)
    {
        // Within one sample: the block's song position comes from the host as a float.
        EXPECT_NEAR (hits[k].beat, beats[k], 1.0 / 24000.0 + 1e-9) << k;
        EXPECT_EQ (hits[k].note, notes[k]) << k;
    }
    EXPECT_NEAR (hits[1].strength, 0.6f, 1e-6f);
}

TEST (GuideFollowing, SidechainHitsAreFollowedWhenSelected)
{
    Rig rig (rate, false, true);
    rig.params.guide = Engine::guideSidechain;
    rig.useSide = true;
    std::vector<float> side ((size_t) rate, 0.0f);
    addBurst (side, 9000, true);
    for (size_t at = 0; at < side.size(); at += 500)
    {
        const int n = (int) std::min<size_t> (500, side.size() - at);
        rig.sideL.assign (side.begin() + (long) at, side.begin() + (long) at + n);
        rig.sideR = rig.sideL;
        rig.renderMono (n);
    }
    auto hits = rig.hitsOfKind (hitGuide);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_NEAR (hits[0].beat * rate / 2.0, 9000.0, 400.0);
    EXPECT_EQ (hits[0].lane, 1);
}

TEST (GuideFollowing, BandFilterLetsOnlyMatchingHitsTriggerTheLayer)
{
    Rig rig (rate, false, true);
    auto sample = silentSample();
    auto snapshot = guideSnapshot (sample);
    rig.snapshot = snapshot.get();
    rig.params.layers[0].band = 3; // hats only
    std::vector<float> guide ((size_t) rate, 0.0f);
    addBurst (guide, 5000, true);
    addBurst (guide, 25000, false);
    rig.renderSignal (guide, 256);
    auto hits = rig.drainHits();
    int guideHits = 0, layerHits = 0;
    for (auto& h : hits)
        (h.kind == hitGuide ? guideHits : layerHits) += 1;
    EXPECT_EQ (guideHits, 2);
    EXPECT_EQ (layerHits, 1);
}

TEST (GuideFollowing, SustainedTonalGuideIsFollowedInKeyAndPitch)
{
    Rig rig (rate, false, true);
    // A C major arpeggio, C4 E4 G4 C5, each note 250 ms, for 12 seconds.
    const double notes[] = { 60, 64, 67, 72 };
    std::vector<float> guide ((size_t) (12.0 * rate));
    double phase = 0.0;
    for (size_t i = 0; i < guide.size(); ++i)
    {
        const double note = notes[(i / (size_t) (0.25 * rate)) % 4];
        phase += 2.0 * M_PI * 440.0 * std::pow (2.0, (note - 69.0) / 12.0) / rate;
        guide[i] = 0.4f * (float) std::sin (phase);
    }
    rig.renderSignal (guide, 512);
    EXPECT_EQ (rig.engine->detectedKey, 0); // C major
    EXPECT_EQ (rig.engine->shownKey.load(), 0);
    EXPECT_GE (rig.engine->fallbackNote, 60);
    EXPECT_LE (rig.engine->fallbackNote, 72);
}

TEST (GuideFollowing, LearnRecordsOnePatternFromTheNextFirstStep)
{
    Rig rig (rate, false, true);
    rig.params.guide = Engine::guideMidi;
    auto sample = silentSample();
    auto snapshot = guideSnapshot (sample);
    snapshot->length = 4; // four sixteenths: one beat
    rig.snapshot = snapshot.get();
    auto& e = *rig.engine;

    rig.renderMono (sampleOfBeat (0.3)); // step 1 of the pattern
    e.learnState.store (Engine::learnArmed);
    rig.renderMono (sampleOfBeat (0.6));  // to beat 0.9: still armed
    EXPECT_EQ (e.learnState.load(), Engine::learnArmed);
    rig.renderMono (sampleOfBeat (0.2));  // to beat 1.1: beat 1.0 was the next first step
    EXPECT_EQ (e.learnState.load(), Engine::learnRecording);
    EXPECT_EQ (e.learnStartStep, 4);

    // Notes on the first and third step of the take, one off the grid.
    rig.midi = { { 0, 60, 1.0f, true }, { sampleOfBeat (0.4) - 100, 67, 0.5f, true } };
    rig.renderMono (sampleOfBeat (0.5));
    rig.renderMono (sampleOfBeat (0.35)); // to beat 1.95: still recording
    EXPECT_EQ (e.learnState.load(), Engine::learnRecording);
    rig.renderMono (sampleOfBeat (0.1));  // beat 2.0 ends the take, one pattern length later
    EXPECT_EQ (e.learnState.load(), Engine::learnIdle);
    EXPECT_TRUE (e.learnDone.load());

    std::vector<LearnCapture> captures;
    LearnCapture c;
    while (e.learnRing.pop (c))
        captures.push_back (c);
    ASSERT_EQ (captures.size(), 2u);
    EXPECT_EQ (captures[0].step, 0);
    EXPECT_EQ (captures[0].note, 60.0f);
    EXPECT_TRUE (captures[0].fromMidiInput);
    EXPECT_EQ (captures[1].step, 2);
    EXPECT_EQ (captures[1].note, 67.0f);
}

TEST (GuideFollowing, LearnInRollModeRecordsHostNotesUntilTheTransportStops)
{
    Rig rig (rate, false, true);
    auto sample = silentSample();
    auto snapshot = guideSnapshot (sample);
    snapshot->length = 4;
    rig.snapshot = snapshot.get();
    auto& e = *rig.engine;
    e.learnState.store (Engine::learnArmed);
    rig.renderMono (100); // the first step starts the take
    ASSERT_EQ (e.learnState.load(), Engine::learnRecording);

    rig.params.mode = Engine::modeRoll;
    rig.midi = { { 0, 62, 1.0f, true } };
    rig.renderMono (sampleOfBeat (3.0)); // three pattern lengths: no step boundaries in ROLL
    EXPECT_EQ (e.learnState.load(), Engine::learnRecording);
    // The note is a guide note; no layer answered it (ROLL's ghosts replay it instead).
    int guideNotes = 0, layerHits = 0;
    for (const auto& h : rig.drainHits())
    {
        guideNotes += h.kind == hitGuide ? 1 : 0;
        layerHits += h.kind == hitLayer ? 1 : 0;
    }
    EXPECT_EQ (guideNotes, 1);
    EXPECT_EQ (layerHits, 0);
    EXPECT_EQ (e.learnRing.size(), 1);

    rig.transport.playing = false;
    rig.renderMono (64);
    EXPECT_EQ (e.learnState.load(), Engine::learnIdle);
    EXPECT_TRUE (e.learnDone.load());
}

TEST (GuideFollowing, AHitPendingWhenTheSourceChangesIsDropped)
{
    // Auto follows the track; a kick is detected, and before it is confirmed (50 ms later) a
    // host note makes Auto follow MIDI. Four seconds on, the track is followed again: the old
    // kick must not be confirmed then, at a time long past.
    Rig rig (rate, false, false);
    std::vector<float> guide ((size_t) (5.0 * rate), 0.0f);
    addBurst (guide, 10000, true);
    std::vector<HitEvent> hits;
    for (size_t at = 0; at < guide.size(); at += 256)
    {
        if (at == 10240) // the kick is detected and still pending
        {
            ASSERT_EQ (rig.engine->pendingHitCount, 1);
            rig.midi = { { 0, 60, 1.0f, true } };
        }
        rig.renderMono ((int) std::min<size_t> (256, guide.size() - at), guide.data() + at);
        auto got = rig.hitsOfKind (hitGuide);
        hits.insert (hits.end(), got.begin(), got.end());
    }
    EXPECT_EQ (rig.engine->effectiveGuide.load(), Engine::guideTrack);
    for (const auto& h : hits)
        EXPECT_EQ (h.lane, 0) << "only the host note (no band) is reported, at " << h.beat;
}

TEST (GuideFollowing, FollowingTheTrackAgainInSilenceFindsNoHit)
{
    // The track plays a loud tone while MIDI is followed, then falls silent; following the
    // track again must not find a hit in the silence.
    for (const double hz : { 110.0, 440.0, 3000.0 })
    {
        Rig rig (rate, false, false);
        std::vector<float> tone ((size_t) rate);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.7f * (float) std::sin (2.0 * M_PI * hz * (double) i / rate);
        rig.renderSignal (tone);
        rig.params.guide = Engine::guideMidi;
        rig.renderSignal (tone);
        std::vector<float> silence ((size_t) rate, 0.0f);
        rig.renderSignal (silence);
        rig.drainHits();
        rig.params.guide = Engine::guideTrack;
        rig.renderSignal (silence);
        EXPECT_TRUE (rig.hitsOfKind (hitGuide).empty()) << hz;
    }
}

} // namespace guidefollowingtest
