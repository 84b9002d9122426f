// Applying factory presets: what each layer keeps or gives up, the parameters a preset leaves
// alone, one undo step, the list each build offers as host programs, and the start sequence.

#include "ProcessorTestKit.h"

#include "BuiltinSounds.h"
#include "FactoryPreset.h"
#include "RenderSnapshot.h"
#include "StateTestKit.h"

#include <algorithm>
#include <optional>

namespace factorypresetapplytest
{

using slottest::ProcessorTest;

namespace
{
const auto& table = pliven::factoryPresets();

// Linear search by exact name. The first match wins if two entries share a name, and -1 comes back
// when none matches. The guide test passes the result to applyFactoryPreset without checking it.
int tableIndexOf (const juce::String& name)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name)
            return (int) i;
    return -1;
}

/** The first entry whose layer-1 lane has the source, if the table has one. */
std::optional<int> entryWithFirstLane (int source)
{
    // A sourceSample lane only counts when it also names a built-in sound (builtin >= 0), so the
    // presetBuiltin outcome always has a sound index to compare against. For the other sources,
    // any lane with a matching source qualifies.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].lanes[0].source == source && (source != pliven::sourceSample || table[i].lanes[0].builtin >= 0))
            return (int) i;
    return std::nullopt;
}

// SlotState is what layer 1 holds before the preset is applied. Outcome is what it must hold
// afterwards.
enum class SlotState { empty, usersSample, builtinSound, track, missingFile };
// oldBuiltin differs from usersSample and missingFile only in its name. expectOutcome checks all
// three the same way: every field of the layer matches the snapshot taken before the preset.
enum class Outcome { empty, usersSample, oldBuiltin, presetBuiltin, track, missingFile };

// Used only to label the SCOPED_TRACE of each matrix row. The empty string after the switch is
// reached only for a value outside the enumerators.
const char* nameOf (SlotState s)
{
    switch (s)
    {
        case SlotState::empty: return "empty";
        case SlotState::usersSample: return "user's sample";
        case SlotState::builtinSound: return "built-in sound";
        case SlotState::track: return "track";
        case SlotState::missingFile: return "missing file";
    }
    return "";
}

// One row of the matrix: the source of the preset's layer-1 lane, what the layer held, and the
// expected result in the effect build and in the instrument build.
struct LaneCase
{
    int laneSource;
    SlotState state;
    Outcome effect;
    Outcome instrument;
};

// What layer 1 holds after a preset, by the preset's lane, what the layer held and the build.
const LaneCase laneCases[] {
    { pliven::sourceEmpty, SlotState::empty,        Outcome::empty,         Outcome::empty },
    { pliven::sourceEmpty, SlotState::usersSample,  Outcome::usersSample,   Outcome::usersSample },
    { pliven::sourceEmpty, SlotState::builtinSound, Outcome::empty,         Outcome::empty },
    { pliven::sourceEmpty, SlotState::track,        Outcome::empty,         Outcome::empty },
    { pliven::sourceEmpty, SlotState::missingFile,  Outcome::missingFile,   Outcome::missingFile },
    { pliven::sourceSample, SlotState::empty,        Outcome::presetBuiltin, Outcome::presetBuiltin },
    { pliven::sourceSample, SlotState::usersSample,  Outcome::usersSample,   Outcome::usersSample },
    { pliven::sourceSample, SlotState::builtinSound, Outcome::presetBuiltin, Outcome::presetBuiltin },
    { pliven::sourceSample, SlotState::track,        Outcome::presetBuiltin, Outcome::presetBuiltin },
    { pliven::sourceSample, SlotState::missingFile,  Outcome::presetBuiltin, Outcome::presetBuiltin },
    { pliven::sourceTrack, SlotState::empty,        Outcome::track,         Outcome::empty },
    { pliven::sourceTrack, SlotState::usersSample,  Outcome::track,         Outcome::usersSample },
    { pliven::sourceTrack, SlotState::builtinSound, Outcome::track,         Outcome::oldBuiltin },
    { pliven::sourceTrack, SlotState::track,        Outcome::track,         Outcome::empty },
    { pliven::sourceTrack, SlotState::missingFile,  Outcome::track,         Outcome::missingFile },
};

class FactoryPresetApply : public ProcessorTest
{
protected:
    // Puts layer 0 into the given state before a preset is applied. An ASSERT here returns only
    // from makeSlot, so the row still goes on to apply the preset. missingFile writes a sample
    // source, a name and a path that does not exist straight into the layer, without loading any
    // sample.
    void makeSlot (SlotState state)
    {
        switch (state)
        {
            case SlotState::empty: break;
            case SlotState::usersSample:
                ASSERT_TRUE (processor->loadFileSync (0, writeWav ("mine.wav", slottest::clickTrain (48000.0, 1.0))));
                break;
            case SlotState::builtinSound: processor->loadBuiltin (0, pliven::soundClap); break;
            case SlotState::track: processor->setSelf (0); break;
            case SlotState::missingFile:
                processor->editLayer (0, [] (PlivenProcessor::Layer& l)
                {
                    l.source = pliven::sourceSample;
                    l.name = "gone";
                    l.path = "/nowhere/gone.wav";
                }, false);
                break;
        }
    }

    // The lane's steps must land on layer 0 whatever else happens to the sound. The three kept
    // outcomes compare every sound field with the pre-preset snapshot. Because of this, a preset
    // that only swapped the sample, or only cleared the path, would still be caught.
    void expectOutcome (Outcome outcome, const PlivenProcessor::Layer& before, const pliven::PresetLane& lane)
    {
        const auto now = layer (0);
        EXPECT_EQ (now.steps, lane.steps);
        switch (outcome)
        {
            case Outcome::empty:
                EXPECT_EQ (now.source, pliven::sourceEmpty);
                EXPECT_EQ (now.sample, nullptr);
                EXPECT_EQ (now.name, "");
                break;
            case Outcome::usersSample:
            case Outcome::oldBuiltin:
            case Outcome::missingFile:
                EXPECT_EQ (now.source, before.source);
                EXPECT_EQ (now.sample, before.sample);
                EXPECT_EQ (now.builtin, before.builtin);
                EXPECT_EQ (now.name, before.name);
                EXPECT_EQ (now.path, before.path);
                EXPECT_EQ (now.slices, before.slices);
                break;
            case Outcome::presetBuiltin:
                EXPECT_EQ (now.source, pliven::sourceSample);
                ASSERT_NE (now.sample, nullptr);
                EXPECT_EQ (now.builtin, lane.builtin);
                EXPECT_TRUE (now.sample->builtin);
                // The sample's hash is split at ':' and its second field must equal the lane's
                // builtin index written in decimal.
                EXPECT_EQ (juce::StringArray::fromTokens (now.sample->hash, ":", {})[1], juce::String (lane.builtin));
                EXPECT_EQ (now.path, "");
                // end equal to frames means playback covers the whole built-in sample.
                EXPECT_EQ (now.end, now.sample->frames);
                EXPECT_FALSE (now.slices.empty());
                break;
            case Outcome::track:
                EXPECT_EQ (now.source, pliven::sourceTrack);
                EXPECT_EQ (now.sample, nullptr);
                EXPECT_EQ (now.name, "TRACK");
                break;
        }
    }

    // Walks laneCases for one build. Each row gets a fresh processor, so the state left by one row
    // never feeds into the next. The snapshot is taken after makeSlot and before the preset, which
    // is the baseline that the kept outcomes compare against.
    void runLaneMatrix (bool instrument)
    {
        for (const auto& c : laneCases)
        {
            // The instrument has no track layers to start from.
            if (instrument && c.state == SlotState::track)
                continue;
            const auto entry = entryWithFirstLane (c.laneSource);
            if (! entry.has_value())
            {
                // A missing entry is recorded as a failure, but the remaining rows still run.
                ADD_FAILURE() << "the table has no entry whose layer 1 lane has source " << c.laneSource;
                continue;
            }
            SCOPED_TRACE (juce::String ("lane source ") + juce::String (c.laneSource) + ", layer held " + nameOf (c.state));
            // Tearing down and setting up inside one test gives each row the same starting
            // processor that a separate test would get.
            TearDown();
            SetUp();
            makeSlot (c.state);
            const auto before = layer (0);
            processor->applyFactoryPreset (*entry);
            expectOutcome (instrument ? c.instrument : c.effect, before, table[(size_t) *entry].lanes[0]);
        }
    }
};

// The same matrix, but in the build whose instrumentBuild() answers true. runLaneMatrix (true)
// then reads the instrument column and skips the track rows.
class InstrumentFactoryPresetApply : public FactoryPresetApply
{
protected:
    bool instrumentBuild() const override { return true; }
};

} // namespace

TEST_F (FactoryPresetApply, EachLaneKeepsOrReplacesWhatTheLayerHeld)
{
    runLaneMatrix (false);
}

TEST_F (InstrumentFactoryPresetApply, EachLaneKeepsOrReplacesWhatTheLayerHeld)
{
    runLaneMatrix (true);
}

// Entry 0 is applied over non-default values. The kept parameters must come back unchanged.
// Parameters the preset neither keeps nor writes return to their defaults, and those the entry
// writes take its exact values.
TEST_F (FactoryPresetApply, ThePresetLeavesTheKeptParametersAndResetsTheRest)
{
    const std::pair<const char*, float> kept[] { { "sense", 0.9f }, { "keyRoot", 3.0f }, { "scale", 1.0f }, { "output", -3.0f },
                                                 { "guide", 2.0f }, { "guideHear", 0.0f }, { "guideLevel", -20.0f } };
    const std::pair<const char*, float> reset[] { { "swing", 0.25f }, { "mix", 0.25f }, { "l2pitch", 5.0f }, { "l4warp", 3.0f } };
    for (auto [id, value] : kept)
        processor->setParamValue (id, value);
    for (auto [id, value] : reset)
        processor->setParamValue (id, value);

    processor->applyFactoryPreset (0);

    for (auto [id, value] : kept)
        EXPECT_NEAR (processor->getParamValue (id), value, 1e-4f) << id;
    for (auto [id, value] : reset)
    {
        auto* param = processor->parameters.getParameter (id);
        // getDefaultValue is normalised to 0..1, so it is converted to the parameter's own range
        // before being compared with getParamValue.
        EXPECT_EQ (processor->getParamValue (id), param->convertFrom0to1 (param->getDefaultValue())) << id;
    }
    for (const auto& [id, value] : table[0].params)
        EXPECT_EQ (processor->getParamValue (id), value) << id;
}

// Every kind of state a preset replaces is changed first: pattern, slot steps, fill, recipe and a
// parameter. clearUndoHistory then makes the preset the only undoable action. After one undoStep
// the program must be equivalent to the snapshot and nothing must be left to undo, which shows the
// whole preset is one transaction.
TEST_F (FactoryPresetApply, OneUndoRestoresLayersPatternFillRecipeAndParameters)
{
    const int follow = tableIndexOf ("Follow - Hit On Every Hit");
    ASSERT_GE (follow, 0);
    processor->editPattern ([] (pliven::Pattern& p, auto& slots, pliven::FillProgram& f)
    {
        p.stepsPerBar = 12;
        p.length = 24;
        slots[0].steps[7].on = 1;
        f.count = 9;
    }, false);
    pliven::Recipe recipe;
    recipe.count = 2;
    processor->setRecipe (recipe);
    processor->setParamValue ("swing", 0.25f);
    processor->clearUndoHistory();
    const auto program = processor->writeProgram (false);

    processor->applyFactoryPreset (follow);
    processor->parameters.copyState();
    // Checks the preset really replaced layer 0 before undo is judged. Entry 1's first lane is a
    // rim, as the presets table test records.
    ASSERT_EQ (layer (0).builtin, pliven::soundRim);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Preset");

    ASSERT_TRUE (processor->undoStep());
    EXPECT_TRUE (processor->writeProgram (false).isEquivalentTo (program));
    EXPECT_FLOAT_EQ (processor->getParamValue ("swing"), 0.25f);
    EXPECT_FALSE (processor->undoManager.canUndo()) << processor->undoManager.getUndoDescription();
}

// Indices outside the table are clamped, not rejected. 1000000 lands on the last entry and -4
// lands on entry 0 (INIT), and the status text follows whichever entry was used.
TEST_F (FactoryPresetApply, NameIndexStatusAndClampedIndices)
{
    processor->applyFactoryPreset (1000000);
    EXPECT_EQ (processor->getPresetName(), table.back().name);
    EXPECT_EQ (processor->getFactoryIndex(), (int) table.size() - 1);
    EXPECT_EQ (processor->getStatus(), table.back().description);
    EXPECT_FALSE (processor->isUserPreset());

    processor->applyFactoryPreset (-4);
    EXPECT_EQ (processor->getPresetName(), "INIT");
    EXPECT_EQ (processor->getFactoryIndex(), 0);
    EXPECT_EQ (processor->getStatus(), table[0].description);
    EXPECT_EQ (processor->getPattern().length, table[0].length);
}

// loadFile starts an asynchronous load into layer 0 before the preset is applied. An unchanged
// generation and a still-set loading flag show the preset did not cancel that load. After
// finishLoads, the loaded file ("late") replaces the preset's sound, so the running load lands
// last. The guide slot's sample and clip notes must not be touched.
TEST_F (FactoryPresetApply, APresetLeavesTheGuideAloneAndARunningLoadLandsAfterIt)
{
    ASSERT_TRUE (processor->loadGuide (writeWav ("guide.wav", slottest::clickTrain (48000.0, 2.0))));
    const auto guide = layer (pliven::guideClipSlot);
    const auto clip = processor->getGuideClip();
    processor->loadFile (0, writeWav ("late.wav", slottest::sine (48000.0, 0.5)));
    const int generation = processor->getGeneration (0);

    processor->applyFactoryPreset (tableIndexOf ("Follow - Hit On Every Hit"));
    EXPECT_EQ (processor->getGeneration (0), generation);
    EXPECT_TRUE (layer (0).loading);
    EXPECT_EQ (layer (pliven::guideClipSlot).sample, guide.sample);
    EXPECT_EQ (processor->getGuideClip().notes.size(), clip.notes.size());

    finishLoads();
    ASSERT_NE (layer (0).sample, nullptr);
    EXPECT_EQ (layer (0).name, "late");
}

TEST_F (FactoryPresetApply, EveryPathThatAppliesAPresetPublishesIt)
{
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    // Runs a block, services the non-realtime side, then runs a second block. The published
    // hand-off state is read only after this whole sequence.
    const auto takeSnapshot = [&]
    {
        audio.clear();
        processor->processBlock (audio, midi);
        processor->serviceNonRealtime();
        audio.clear();
        processor->processBlock (audio, midi);
    };

    struct Case { const char* name; std::function<void()> apply; };
    const Case cases[] {
        { "host program", [&] { processor->setCurrentProgram (0); processor->serviceNonRealtime(); } },
        { "version-1 session", [&] { statetest::restore (*processor, statetest::blockOf (statetest::stateRoot (1))); } },
        { "factory reset", [&] { processor->factoryReset(); } },
    };

    // Each path starts from a published rim in layer 0, so seeing sourceEmpty afterwards shows
    // that path both applied an empty first lane and published it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->loadBuiltin (0, pliven::soundRim);
        takeSnapshot();
        ASSERT_EQ (processor->getHandOffState().current->layers[0].kind, pliven::sourceSample);

        c.apply();
        EXPECT_EQ (layer (0).source, pliven::sourceEmpty);
        takeSnapshot();
        EXPECT_EQ (processor->getHandOffState().current->layers[0].kind, pliven::sourceEmpty);
    }
}

//==============================================================================
TEST_F (FactoryPresetApply, TheEffectOffersTheWholeTableAndTheInstrumentWhatNeedsNoTrack)
{
    // The expected effect list is every table index in order. The instrument list keeps only the
    // entries with needsTrack false, in table order; by the presets table test, those are indices
    // 0 to 70.
    std::vector<int> all, withoutTrack;
    for (size_t i = 0; i < table.size(); ++i)
    {
        all.push_back ((int) i);
        if (! table[i].needsTrack)
            withoutTrack.push_back ((int) i);
    }
    EXPECT_EQ (processor->factoryPresetList(), all);
    EXPECT_EQ (processor->getNumPrograms(), (int) table.size());

    // The second constructor argument 1 selects the instrument build, as in
    // TheStartPresetOfEachBuild.
    PlivenProcessor instrument (0, 1);
    EXPECT_EQ (instrument.factoryPresetList(), withoutTrack);
    ASSERT_EQ (instrument.getNumPrograms(), (int) withoutTrack.size());
    // A host program number is a position in the build's list, mapped through withoutTrack to a
    // table index. Program numbers just outside the list (-1 and the count) name nothing.
    for (int program = 0; program < instrument.getNumPrograms(); ++program)
        EXPECT_EQ (instrument.getProgramName (program), table[(size_t) withoutTrack[(size_t) program]].name);
    EXPECT_EQ (instrument.getProgramName (-1), "");
    EXPECT_EQ (instrument.getProgramName (instrument.getNumPrograms()), "");
}

// setCurrentProgram only queues the request, so the name stays INIT until serviceNonRealtime runs.
// Of two queued requests only the later applies. Out-of-range requests are dropped without
// changing the current preset.
TEST_F (FactoryPresetApply, AHostProgramIsAppliedByTheNextServiceRunOnly)
{
    processor->setCurrentProgram (5);
    EXPECT_EQ (processor->getPresetName(), "INIT");
    processor->setCurrentProgram (3); // the later of two requests wins
    processor->serviceNonRealtime();
    EXPECT_EQ (processor->getPresetName(), table[3].name);
    EXPECT_EQ (processor->getCurrentProgram(), 3);

    processor->setCurrentProgram (-1);
    processor->setCurrentProgram (processor->getNumPrograms());
    processor->serviceNonRealtime();
    EXPECT_EQ (processor->getPresetName(), table[3].name);
}

TEST_F (FactoryPresetApply, AStateRestoredAfterAHostProgramIsWhatRemains)
{
    // A host that picks a program and then restores its session: the session stays, the
    // program that was still waiting for the message thread is dropped. A program picked
    // after the restore is applied as usual; a rejected block cancels nothing.
    juce::MemoryBlock session;
    processor->setParamValue ("swing", 0.1f);
    processor->getStateInformation (session);

    // This program is still queued when the session arrives. The restore must drop it, leaving the
    // restored swing and the INIT name.
    processor->setCurrentProgram (3);
    processor->setStateInformation (session.getData(), (int) session.getSize());
    processor->serviceNonRealtime();
    EXPECT_EQ (processor->getPresetName(), "INIT");
    EXPECT_NEAR (processor->getParamValue ("swing"), 0.1f, 1.0e-6f);

    processor->setCurrentProgram (3);
    // An empty block is rejected and cancels nothing, so the queued program 3 applies at the next
    // service run.
    processor->setStateInformation (nullptr, 0);
    processor->serviceNonRealtime();
    EXPECT_EQ (processor->getPresetName(), table[3].name);
}

// A fresh processor of each build starts on its start preset with an empty undo history and a
// sampled layer 1. In the instrument build, program 2 is also table index 2, because the
// instrument list keeps entries 0 to 70 in order.
TEST_F (FactoryPresetApply, TheStartPresetOfEachBuild)
{
    struct Case { int instrument; const char* name; int program; };
    for (auto c : { Case { 0, "Follow - Hit On Every Hit", 1 }, Case { 1, "Follow - Notes + Rhythm", 2 } })
    {
        PlivenProcessor fresh (1, c.instrument);
        EXPECT_EQ (fresh.getPresetName(), c.name);
        EXPECT_EQ (fresh.getCurrentProgram(), c.program);
        EXPECT_EQ (fresh.getFactoryIndex(), tableIndexOf (c.name));
        EXPECT_FALSE (fresh.undoManager.canUndo());
        EXPECT_EQ (fresh.copyLayer (0).source, pliven::sourceSample);
    }
}

} // namespace factorypresetapplytest
