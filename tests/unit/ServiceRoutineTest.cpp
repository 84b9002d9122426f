/*
 * Tests the non-realtime service routine that the processor runs outside the audio thread. It
 * drains the engine's hit ring into a bounded hit history. It finishes an armed LEARN take from
 * the learn ring once learnDone is set, applies a queued host program change, and republishes the
 * render snapshot when a free loop's length depends on the tempo. Each test fills the engine's
 * rings or flags directly, calls serviceNonRealtime, and then checks layers, parameters, status
 * text and the undo history.
 */
#include "BuiltinSounds.h"
#include "FactoryPresetBuilders.h"
#include "ProcessorTestKit.h"

namespace serviceroutinetest
{

using slottest::ProcessorTest;
using slottest::InstrumentProcessorTest;

// Two rounds of 500 hits carry beats 0 to 999. Keeping the newest 800 drops beats 0 to 199, so the
// front is beat 200 and the back is beat 999. The routine runs after each round, so the ring is
// drained before the next 500 pushes.
TEST_F (ProcessorTest, TheHitHistoryKeepsTheNewest800Events)
{
    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < 500; ++i)
        {
            pliven::HitEvent hit;
            hit.beat = round * 500 + i;
            hit.kind = 1;
            ASSERT_TRUE (processor->engine.hitRing.push (hit));
        }
        processor->serviceNonRealtime();
    }

    const auto history = processor->getHitHistory();
    ASSERT_EQ (history.size(), 800u);
    EXPECT_EQ (history.front().beat, 200.0);
    EXPECT_EQ (history.back().beat, 999.0);
}

// A run with nothing new in the rings must leave the empty history empty.
TEST_F (ProcessorTest, ServiceRunsTwiceInARowSafely)
{
    processor->serviceNonRealtime();
    processor->serviceNonRealtime();
    EXPECT_TRUE (processor->getHitHistory().empty());
}

namespace
{
// Builds one learn capture from a step index, a strength and a note; a note of -1 marks a capture
// with no pitch.
pliven::LearnCapture capture (int step, float strength, float note)
{
    pliven::LearnCapture c;
    c.step = step;
    c.strength = strength;
    c.note = note;
    return c;
}
} // namespace

TEST_F (ProcessorTest, LearnArmsAndDropsStaleCaptures)
{
    // This capture arrives before arming, so armLearn must empty the ring, set learnState to 1 and
    // clear learnDone.
    processor->engine.learnRing.push (capture (3, 1.0f, -1.0f));
    processor->armLearn (7);
    EXPECT_EQ (processor->engine.learnState.load(), 1);
    EXPECT_FALSE (processor->engine.learnDone.load());
    EXPECT_EQ (processor->engine.learnRing.size(), 0);
    EXPECT_EQ (processor->getStatus(), "LEARN armed: listening to the guide from the next pattern start...");
}

TEST_F (ProcessorTest, ALearnTakeWithoutRulesWritesTheChosenLayersPattern)
{
    // Layer index 1 is shown to the user as layer 2, which is why its parameter is l2trig.
    processor->armLearn (1);
    // Step 9 is set before the take, so seeing it off afterwards proves the whole pattern was
    // replaced.
    processor->editLayer (1, [] (PlivenProcessor::Layer& l) { l.steps[9].on = 1; }, false);

    // What the engine reports during one pattern of the guide.
    processor->engine.learnRing.push (capture (0, 1.0f, -1.0f));
    // Velocities follow 0.4 + 0.6 × strength: 0.0 gives 0.4, 0.5 gives 0.7 and 1.0 gives 1.0.
    // Pitch is the note minus 62, so 67 gives 5 and 62 gives 0.
    processor->engine.learnRing.push (capture (4, 0.0f, 62.0f));
    processor->engine.learnRing.push (capture (8, 0.5f, 67.0f));
    // A note of 30 gives -32, which is limited to -24.
    processor->engine.learnRing.push (capture (12, 0.5f, 30.0f));
    // Step 70 writes no step of its own, yet the status still counts all five captures.
    processor->engine.learnRing.push (capture (70, 0.5f, 62.0f)); // beyond the 64 steps
    // While learnDone is false, the routine only collects captures and writes nothing to the
    // layer.
    processor->serviceNonRealtime();
    EXPECT_FALSE (processor->copyLayer (1).steps[0].on); // not yet: the take is still running

    // The engine sets learnDone when the take ends; the next service then writes the layer.
    processor->engine.learnDone.store (true);
    processor->serviceNonRealtime();

    const auto layer = processor->copyLayer (1);
    EXPECT_FALSE (layer.steps[9].on);
    ASSERT_TRUE (layer.steps[0].on);
    EXPECT_EQ (layer.steps[0].pitch, 0);            // no note: pitch 0
    EXPECT_FLOAT_EQ (layer.steps[0].velocity, 1.0f);
    EXPECT_EQ (layer.steps[4].pitch, 0);            // the reference note 62
    EXPECT_FLOAT_EQ (layer.steps[4].velocity, 0.4f);
    EXPECT_EQ (layer.steps[8].pitch, 5);
    EXPECT_FLOAT_EQ (layer.steps[8].velocity, 0.7f);
    EXPECT_EQ (layer.steps[12].pitch, -24);         // limited
    // The layer's trigger parameter ends at 2, and the status says the layer now plays without the
    // guide.
    EXPECT_EQ (processor->getParamValue ("l2trig"), 2.0f);
    EXPECT_EQ (processor->getStatus(), "LEARN: 5 hits written into layer 2's pattern. It now plays without the guide.");
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Edit layer");

    // The take completes once, however often the routine runs.
    processor->editLayer (1, [] (PlivenProcessor::Layer& l) { l.steps[0].on = 0; }, false);
    // After step 0 is cleared by hand, another run must not write the take again, because
    // completion happens only once.
    processor->serviceNonRealtime();
    EXPECT_FALSE (processor->copyLayer (1).steps[0].on);
}

TEST_F (ProcessorTest, ALearnTakeThatHeardNothingOnlyReports)
{
    // With no captures, setting learnDone must leave step 2 as it was and change only the status.
    processor->armLearn (0);
    processor->editLayer (0, [] (PlivenProcessor::Layer& l) { l.steps[2].on = 1; }, false);
    processor->engine.learnDone.store (true);
    processor->serviceNonRealtime();
    EXPECT_TRUE (processor->copyLayer (0).steps[2].on);
    EXPECT_EQ (processor->getStatus(), "LEARN heard nothing. Press play with the guide running (track audio or MIDI) and try again.");
}

// Drives LEARN through processBlock. At 48 kHz a sixteenth is 6000 samples, so a beat is 24000
// samples and a 16-step pattern is 96000 samples, or 200 blocks of 480. The 400-block limit covers
// waiting for the next pattern start plus one full pattern.
TEST_F (InstrumentProcessorTest, LearnRecordsOnePatternOfTheGuideAndWritesIt)
{
    // The instrument follows host MIDI; with no play head the processor's own clock plays from beat 0.
    processor->prepareToPlay (48000.0, 480);
    processor->editPattern ([] (pliven::Pattern& p, auto&, auto&) { p.stepsPerBar = 16; p.length = 16; }, false);
    processor->armLearn (2);

    juce::AudioBuffer<float> audio (2, 480);
    const int samplesPerStep = 6000; // a sixteenth at 120 BPM and 48 kHz
    juce::int64 position = 0;
    bool done = false;
    for (int block = 0; block < 400 && ! done; ++block)
    {
        audio.clear();
        juce::MidiBuffer midi;
        for (int i = 0; i < 480; ++i)
        {
            const auto t = position + i;
            // One note-on falls on each beat, 100 samples in, cycling through notes 60 to 63; its
            // note-off comes at sample 3000 of that beat.
            if (t % (4 * samplesPerStep) == 100)           // a note on every beat, just after the step
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (int) ((t / (4 * samplesPerStep)) % 4), (juce::uint8) 100), i);
            if (t % (4 * samplesPerStep) == 3000)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (int) ((t / (4 * samplesPerStep)) % 4)), i);
        }
        processor->processBlock (audio, midi);
        position += 480;
        // Running the routine after every block drains captures as they arrive and completes the
        // take as soon as learnDone is set.
        processor->serviceNonRealtime();
        done = processor->getStatus().startsWith ("LEARN: ");
    }

    ASSERT_TRUE (done) << processor->getStatus();
    const auto layer = processor->copyLayer (2);
    int on = 0;
    for (int i = 0; i < 16; ++i)
        on += layer.steps[(size_t) i].on;
    // Any 3 or 4 steps on is accepted, rather than exact positions.
    EXPECT_GE (on, 3);
    EXPECT_LE (on, 4);
    EXPECT_TRUE (layer.steps[0].on || layer.steps[4].on);
    EXPECT_EQ (processor->getParamValue ("l3trig"), 2.0f);
}

// setCurrentProgram only queues the change: the layer keeps step 1 until the service routine loads
// program 0.
TEST_F (ProcessorTest, AHostProgramChangeWaitsForTheServiceRoutine)
{
    processor->editLayer (0, [] (PlivenProcessor::Layer& l) { l.steps[1].on = 1; }, false);
    processor->setCurrentProgram (0);
    EXPECT_TRUE (processor->copyLayer (0).steps[1].on);
    processor->serviceNonRealtime();
    EXPECT_FALSE (processor->copyLayer (0).steps[1].on);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST_F (ProcessorTest, TheSnapshotFollowsTheSongTempoOnlyForFreeLoops)
{
    processor->serviceNonRealtime();
    // Returns how many snapshot revisions a single service run publishes after the engine reports
    // a new tempo.
    auto revisionAfter = [this] (double tempo)
    {
        processor->engine.tempo.store (tempo);
        const auto before = processor->revision.load();
        processor->serviceNonRealtime();
        return processor->revision.load() - before;
    };

    // With no free loop, a tempo change republishes nothing.
    EXPECT_EQ (revisionAfter (121.0), 0u); // nothing depends on the tempo

    auto sample = std::make_shared<pliven::SampleData>();
    sample->frames = 96000;
    sample->rate = 48000.0;
    processor->editLayer (0, [&] (PlivenProcessor::Layer& l)
    {
        l.source = 1;
        l.sample = sample;
        l.end = 96000;
        l.bars = -1.0; // free: 2 s is 4.03 beats at 121 BPM, more than 4 beats at 150
    }, false);

    // A 2 s loop at 121.005 BPM is still about 4.03 beats, so no revision is published.
    EXPECT_EQ (revisionAfter (121.005), 0u);
    // At 150 BPM the 2 s loop is 5 beats, which triggers one republish; the snapshot then gives
    // the loop 8 beats.
    EXPECT_EQ (revisionAfter (150.0), 1u);
    EXPECT_DOUBLE_EQ (processor->getRenderSnapshot().layers[0].loopBeats, 8.0);
}

namespace
{
/** The fixed capture of the factory LEARN entries: hits on the even steps, the beats strong. */
void pushOneBarOfHits (PlivenProcessor& processor)
{
    // An ASSERT failure inside this void helper returns only from the helper, so callers continue
    // after a failed push.
    for (const auto& c : pliven::factoryLearnCapture())
        ASSERT_TRUE (processor.engine.learnRing.push (c));
}

pliven::Recipe twoRuleRecipe()
{
    // The first rule transposes by 7 and has ratchet 3; the second transposes by -12 and has
    // ratchet 200, which the test later sees played as 4.
    return pliven::makeRecipe ({ pliven::recipeRule (7, pliven::selectLastHitOfBar, pliven::trigOnHits, 0.5f, 1.0f, 0.8f, true, 3),
                                 pliven::recipeRule (-12, pliven::selectEmpty16ths, pliven::trigInGaps, 0.25f, 1.0f, 1.0f, false, 200, true) });
}
} // namespace

// The recipe turns layers 0 and 1 into track layers and switches off layers 2 and 3. All of it is
// one "Learn" undo step. Layer 0's generation rises because its sound is replaced, while layer 2
// keeps its clap, so its generation stays.
TEST_F (ProcessorTest, ALearnTakeWithARecipeWritesTrackLayersAsOneUndoStep)
{
    processor->loadBuiltin (0, pliven::soundRim);
    processor->loadBuiltin (2, pliven::soundClap);
    processor->setParamValue ("l3on", 1.0f);
    processor->setRecipe (twoRuleRecipe());
    const auto layer3Before = processor->copyLayer (2);
    const int generation0 = processor->getGeneration (0);
    const int generation2 = processor->getGeneration (2);

    processor->armLearn (0);
    pushOneBarOfHits (*processor);
    processor->engine.learnDone.store (true);
    processor->serviceNonRealtime();

    // The factory capture holds 8 hits.
    EXPECT_EQ (processor->getStatus(), "LEARN: 8 hits heard -> layers written. Press LEARN again for another take.");
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Learn");
    EXPECT_GT (processor->getGeneration (0), generation0);
    EXPECT_EQ (processor->getGeneration (2), generation2);

    const auto first = processor->copyLayer (0);
    EXPECT_EQ (first.source, pliven::sourceTrack);
    EXPECT_EQ (first.sample, nullptr);
    EXPECT_EQ (first.builtin, -1);
    EXPECT_EQ (first.name, "TRACK");
    for (int s = 0; s < pliven::maxSteps; ++s)
        EXPECT_EQ (first.steps[(size_t) s].on, s == 14 ? 1 : 0) << "step " << s;
    EXPECT_EQ (first.steps[14].ratchet, 3);
    EXPECT_FLOAT_EQ (first.steps[14].velocity, 0.775f);

    const auto second = processor->copyLayer (1);
    EXPECT_EQ (second.source, pliven::sourceTrack);
    EXPECT_EQ (second.steps[1].on, 1);
    EXPECT_EQ (second.steps[1].ratchet, 4); // a rule's ratchet of 200 plays as 4

    // The unused layers are switched off; their sounds stay.
    EXPECT_EQ (processor->copyLayer (2).builtin, layer3Before.builtin);
    EXPECT_EQ (processor->copyLayer (2).source, layer3Before.source);

    struct Case { const char* id; float value; };
    const Case cases[] = {
        { "l1on", 1 },      { "l1pitch", 7 },   { "l1trig", 3 },      { "l1level", -6.0f }, { "l1tone", -0.2f },
        { "l1length", 0.7f }, { "l1pan", 0 },   { "l1reverse", 0 },   { "l1warp", 1 },      { "l1play", 3 },
        { "l1notes", 0 },   { "l2on", 1 },      { "l2pitch", -12 },   { "l2trig", 4 },      { "l2level", -12.0f },
        { "l2tone", 0 },    { "l2reverse", 1 }, { "l2warp", 0 },      { "l3on", 0 },        { "l4on", 0 },
    };
    // Each parameter is checked to within 0.06.
    for (const auto& c : cases)
        EXPECT_NEAR (processor->getParamValue (c.id), c.value, 0.06f) << c.id;

    // One undo brings back the layers and their parameters together.
    ASSERT_TRUE (processor->undoStep());
    EXPECT_EQ (processor->copyLayer (0).builtin, pliven::soundRim);
    EXPECT_EQ (processor->copyLayer (1).source, pliven::sourceEmpty);
    EXPECT_EQ (processor->getParamValue ("l3on"), 1.0f);
    EXPECT_NE (processor->getParamValue ("l1pitch"), 7.0f);
}

TEST_F (ProcessorTest, EveryLearnTakeWithARecipeVariesItsProbabilities)
{
    auto recipe = pliven::makeRecipe ({ pliven::recipeRule (0, pliven::selectEmpty16ths, pliven::trigInGaps, 0.3f, 0.5f, 1.0f) });
    processor->setRecipe (recipe);

    std::vector<pliven::StepArray> takes;
    for (int take = 0; take < 3; ++take)
    {
        processor->armLearn (0);
        pushOneBarOfHits (*processor);
        processor->engine.learnDone.store (true);
        processor->serviceNonRealtime();
        takes.push_back (processor->copyLayer (0).steps);
    }

    const std::vector<pliven::LearnCapture> capture = pliven::factoryLearnCapture();
    // Take n of the processor matches buildLearnLayers called with n + 1, so each take passes a
    // different number and gets a different draw of the probabilities.
    for (int take = 0; take < 3; ++take)
        EXPECT_EQ (takes[(size_t) take], pliven::buildLearnLayers ({ 16, 16 }, recipe, capture, take + 1)[0].steps) << "take " << take;
    EXPECT_NE (takes[0], takes[1]);
}

// On the instrument, a take with a recipe still writes only the chosen layer 3: it keeps its
// source, layer 0 stays empty, and only the even capture steps are set.
TEST_F (InstrumentProcessorTest, ALearnTakeWithARecipeStillWritesOnlyTheChosenPattern)
{
    processor->setRecipe (twoRuleRecipe());
    processor->armLearn (3);
    pushOneBarOfHits (*processor);
    processor->engine.learnDone.store (true);
    processor->serviceNonRealtime();

    EXPECT_EQ (processor->copyLayer (0).source, pliven::sourceEmpty);
    const auto fourth = processor->copyLayer (3);
    EXPECT_NE (fourth.source, pliven::sourceTrack);
    EXPECT_EQ (fourth.steps[0].on, 1);
    EXPECT_EQ (fourth.steps[1].on, 0);
    EXPECT_EQ (processor->getParamValue ("l4trig"), 2.0f);
    EXPECT_TRUE (processor->getStatus().startsWith ("LEARN: 8 hits written into layer 4"));
}

} // namespace serviceroutinetest
