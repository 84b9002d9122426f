// Step sequencing: pattern steps with swing, the start inside a step, gap steps decided by the
// look-ahead, the pattern wrap, ROLL sixteenths and the event queue's carrying out.

#include "EngineTestKit.h"

namespace stepsequencertest
{

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;

/** Layer 0 plays its pattern in the guide's gaps; all of its steps are on. */
std::unique_ptr<RenderSnapshot> gapSnapshot (const std::shared_ptr<SampleData>& sample, int length = 16)
{
    auto s = std::make_unique<RenderSnapshot>();
    s->length = length;
    s->layers[0].kind = sourceSample;
    s->layers[0].sample = sample;
    s->layers[0].end = sample->frames;
    for (auto& step : s->layers[0].steps)
    {
        step.on = 1;
        step.velocity = 0.7f;
    }
    return s;
}

std::vector<double> gapBeats (Rig& rig)
{
    std::vector<double> beats;
    for (const auto& h : rig.drainHits())
        if (h.kind == hitGap)
            beats.push_back (h.beat);
    return beats;
}
} // namespace

TEST (StepSequencer, SwingMovesOddStepsLate)
{
    struct Case { float swing; std::vector<double> beats; };
    for (const auto& c : { Case { 0.0f, { 0.0, 0.25, 0.5, 0.75 } }, Case { 0.5f, { 0.0, 0.375, 0.5, 0.875 } },
                           Case { 0.2f, { 0.0, 0.3, 0.5, 0.8 } } })
    {
        Rig rig (rate, false, true);
        auto sample = silentSample();
        auto snapshot = gapSnapshot (sample);
        rig.snapshot = snapshot.get();
        rig.params.layers[0].trig = Engine::trigPatternInGaps;
        rig.params.swing = c.swing;

        // One beat of steps, plus the look-ahead that decides them.
        std::vector<float> silence ((size_t) (24000 + 3084 - 1), 0.0f); // step 4 is decided at 27084
        rig.renderSignal (silence, 480);
        const auto beats = gapBeats (rig);
        ASSERT_EQ (beats.size(), c.beats.size()) << c.swing;
        for (size_t k = 0; k < beats.size(); ++k)
            EXPECT_NEAR (beats[k], c.beats[k], 1.0 / 24000.0 + 1e-9) << c.swing << " step " << k;
    }
}

TEST (StepSequencer, GapStepsAreDecidedOneSpanLaterAndKeepQuietNearGuideHits)
{
    Rig rig (rate, false, true);
    auto sample = silentSample();
    auto snapshot = gapSnapshot (sample);
    rig.snapshot = snapshot.get();
    rig.params.layers[0].trig = Engine::trigPatternInGaps;
    rig.params.layers[1].trig = Engine::trigGuide;
    rig.params.swing = 0.5f;
    rig.params.guide = Engine::guideMidi;
    auto& e = *rig.engine;

    // The step at beat 0.375 (odd, swung by half a step) is delayed by its reach plus the
    // longest an audio hit's detection trails it: min(3840 - 384, 0.45 * 6000 + 384) = 3084.
    rig.renderMono (9001);
    ASSERT_EQ (e.delayedSteps.count, 1);
    EXPECT_EQ (e.delayedSteps.front().stepTime, 9000);
    EXPECT_EQ (e.delayedSteps.front().dueTime, 9000 + 3084);

    // A host note 1000 samples after that step (within 0.45 of a step) keeps the gap layer quiet.
    rig.midi = { { 1000, 60, 1.0f, true } };
    rig.renderMono (4000);
    const auto beats = gapBeats (rig);
    ASSERT_EQ (beats.size(), 1u); // only the step at beat 0 sounded
    EXPECT_EQ (beats[0], 0.0);
}

TEST (StepSequencer, TransportStartingInsideAStepWaitsForTheNextBoundary)
{
    Rig rig (rate, false, true);
    auto sample = silentSample();
    auto snapshot = gapSnapshot (sample);
    rig.snapshot = snapshot.get();
    rig.params.layers[0].trig = Engine::trigPatternInGaps;
    rig.transport.ppq = 0.1; // 0.4 into step 0
    std::vector<float> silence ((size_t) (6000 + rig.engine->latency), 0.0f);
    rig.renderSignal (silence, 512);
    const auto beats = gapBeats (rig);
    ASSERT_FALSE (beats.empty());
    EXPECT_NEAR (beats[0], 0.25, 1e-9);
}

TEST (StepSequencer, PatternIndexWrapsAcrossBarLines)
{
    Rig rig (rate, false, true);
    auto sample = silentSample();
    auto snapshot = gapSnapshot (sample, 12);
    for (auto& step : snapshot->layers[0].steps)
        step.on = 0;
    snapshot->layers[0].steps[0].on = 1; // only the pattern's first step
    rig.snapshot = snapshot.get();
    rig.params.layers[0].trig = Engine::trigPatternInGaps;

    std::vector<float> silence ((size_t) (24000 * 9), 0.0f); // nine beats: 36 steps
    rig.renderSignal (silence, 1024);
    const auto beats = gapBeats (rig);
    ASSERT_EQ (beats.size(), 3u);
    const double oneSample = 1.0 / 24000.0 + 1e-9; // the song position accumulates block by block
    EXPECT_NEAR (beats[0], 0.0, oneSample);
    EXPECT_NEAR (beats[1], 3.0, oneSample); // 12 steps later, across the bar line at beat 4
    EXPECT_NEAR (beats[2], 6.0, oneSample);
}

TEST (StepSequencer, PatternLayersFireOnTheirStepSample)
{
    Rig rig (rate, false, true);
    auto sample = silentSample();
    auto snapshot = gapSnapshot (sample);
    rig.snapshot = snapshot.get();
    rig.params.layers[0].trig = Engine::trigPattern;
    rig.renderMono (6500);
    auto hits = rig.hitsOfKind (hitLayer);
    ASSERT_EQ (hits.size(), 2u);
    EXPECT_EQ (hits[1].beat * 24000.0, 6000.0);
    EXPECT_NEAR (hits[1].strength, 0.7f, 1e-6f);
    EXPECT_TRUE (rig.engine->delayedSteps.empty()); // a sample layer on Pattern needs no look-ahead
}

TEST (StepSequencer, RollSixteenthsAreQueuedWithTheStyleSwingAfterTheFirst)
{
    for (const int style : { 0, 1, 2 })
    {
        Rig rig (rate, false, true);
        rig.params.mode = Engine::modeRoll;
        rig.params.rollStyle = style;
        rig.renderMono (8000);
        auto& steps = rig.engine->delayedSteps;
        // Sixteenth 0 is skipped (the transport started there); sixteenth 1 lands late by the
        // style's swing; sixteenth 2 on the beat.
        ASSERT_GE (steps.count, 1) << style;
        const double swing[] = { 0.0, 0.22, 0.08 };
        EXPECT_NEAR ((double) steps.entries[0].stepTime, 6000.0 * (1.0 + swing[style]), 1.0) << style;
        EXPECT_EQ (steps.entries[0].index, 1);
        EXPECT_EQ (steps.entries[0].kind, delayedRollStep);
        EXPECT_EQ (steps.entries[0].dueTime - steps.entries[0].stepTime, 2700 + 384) << style;
    }
}

TEST (StepSequencer, EventsAreCarriedOutWhenTheDelayedOutputReachesThem)
{
    Rig rig (rate, false, false);
    auto& e = *rig.engine;
    rig.renderMono (e.latency + 100);
    e.layerState[2].voices[0].active = true;
    e.layerState[2].voices[0].noteId = 42;
    e.layerState[2].held[0] = 42;
    e.layerState[2].heldCount = 1;

    ScheduledEvent off;
    off.kind = eventNoteOffAll;
    off.noteId = 42;
    off.time = e.clock + 300; // the input clock of a sample in the next block
    e.pushEvent (off);
    rig.renderMono (512);
    EXPECT_FALSE (e.layerState[2].voices[0].released); // output is still latency behind
    rig.renderMono (e.latency + 300 - 512);
    EXPECT_FALSE (e.layerState[2].voices[0].released);
    rig.renderMono (1);
    EXPECT_TRUE (e.layerState[2].voices[0].released);
    EXPECT_EQ (e.layerState[2].heldCount, 0);

    // A note-off for an identity no voice holds changes nothing.
    off.noteId = 7;
    off.time = e.clock - e.latency;
    e.pushEvent (off);
    e.layerState[2].voices[1].active = true;
    e.layerState[2].voices[1].noteId = 8;
    rig.renderMono (16);
    EXPECT_FALSE (e.layerState[2].voices[1].released);
}

TEST (StepSequencer, GapStepsNeverLandOnALaidBackOrPushedHit)
{
    // A gap layer on every sixteenth and kicks played off the grid: the step whose reach
    // (0.45 of a step) holds a kick keeps quiet, however late the kick comes, and every other
    // step plays.
    struct Case { double bpm; std::vector<int> offsetsMs; };
    for (const auto& c : { Case { 120.0, { -20, -5, 0, 10, 25, 40 } }, Case { 174.0, { -20, 0, 15, 30, 38 } } })
        for (const int offsetMs : c.offsetsMs)
        {
            Rig rig (rate, false, true);
            rig.transport.bpm = c.bpm;
            auto sample = silentSample();
            auto snapshot = gapSnapshot (sample);
            rig.snapshot = snapshot.get();
            rig.params.layers[0].trig = Engine::trigPatternInGaps;

            const double samplesPerStep = rate * 60.0 / c.bpm / 4.0;
            const int kickSteps[] { 4, 9, 14 };
            std::vector<float> guide ((size_t) (20 * samplesPerStep), 0.0f);
            for (int s : kickSteps)
                addBurst (guide, (int) std::lround (s * samplesPerStep + offsetMs * rate / 1000.0), true);
            rig.renderSignal (guide, 256);

            std::vector<int> played;
            for (double beat : gapBeats (rig))
                played.push_back ((int) std::lround (beat * 4.0));
            for (int step = 1; step < 18; ++step)
            {
                const bool kicked = std::find (std::begin (kickSteps), std::end (kickSteps), step) != std::end (kickSteps);
                const bool sounded = std::find (played.begin(), played.end(), step) != played.end();
                EXPECT_EQ (sounded, ! kicked) << c.bpm << " BPM, kicks " << offsetMs << " ms off, step " << step;
            }
        }
}

} // namespace stepsequencertest
