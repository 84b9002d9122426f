/*
 * Tests the program tree code without a processor. writeProgramTree turns a ProgramModel, a rate
 * and per-slot sample references into a PROGRAM ValueTree. readProgramTree parses such a tree back
 * and clamps every field, returning the model together with the stored rate and each slot's stored
 * hash, path and region. The caller must then find each sample and pass its length and
 * programRateScale to applyStoredRegion before start, end and slices are in the model. The same
 * tests cover the 64-step text codec and readValueTree, which refuses truncated or oversized
 * binary blocks.
 */
#include "ProgramTree.h"
#include "ValueTreeReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace programtreetest
{

namespace
{
// Non-finite values fed to the reader to show what each field falls back to.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Sets at least one value in every part of the model (layers, fill, recipe, clip), so the round
// trip and layout tests reach each of them.
pliven::ProgramModel richModel()
{
    pliven::ProgramModel model;
    model.pattern = { 24, 48 };
    auto& kick = model.layers[0];
    kick.source = pliven::sourceSample;
    kick.name = "kick";
    kick.start = 120;
    kick.end = 9000;
    kick.slices = { 120, 2000, 4410 };
    kick.sliceMode = 5;
    kick.sliceSense = 0.25f;
    kick.bars = 2.0;
    kick.root = 48;
    kick.steps[0] = { 1, 1, 1, 0.8f, 0 };
    kick.steps[5] = { 1, 16, 4, 0.05f, -24 };
    kick.steps[63] = { 1, 3, 2, 0.333f, 24 };
    model.layers[1].source = pliven::sourceTrack;
    model.layers[1].name = "TRACK";
    model.layers[2].source = pliven::sourceSample;
    model.layers[2].name = "gone";
    model.layers[2].path = "/samples/gone.wav";
    model.layers[3].builtin = 2;
    model.fill.count = 3;
    model.fill.segments[0] = { 1, 0.5f, 2.0f };
    model.fill.segments[2] = { 11, -1.5f, 1000.0f };
    model.fill.segments[5] = { 4, 9.0f, 9.0f }; // beyond count: not stored
    model.recipe.count = 2;
    // Only rules[1] is set and rules[0] keeps its defaults; both are written because count is 2.
    model.recipe.rules[1] = { -12, 7, 0, 3, 0.5f, 0.25f, 1.5f, 0.2f, -0.5f, true, true };
    model.clip.length = 16.0;
    model.clip.name = "riff";
    // Pitch 128 is the highest the reader keeps, as the clip case in ReaderClamps shows with 300.
    model.clip.notes = { { 0.0, 1.0, 0.8f, 60, 1 }, { 3.5, 0.25, 0.1f, 128, 1 } };
    return model;
}

std::array<pliven::SampleReference, pliven::numSlots> kickReference()
{
    // Only slot 0 carries a reference; value-initialisation leaves the other slots empty.
    std::array<pliven::SampleReference, pliven::numSlots> samples {};
    samples[0] = { true, "00ff00ff00ff00ff00ff00ff00ff00ff", "/samples/kick.wav", nullptr };
    return samples;
}

// Wraps one LAYER holding the given properties in a PROGRAM, so the reader's handling of them
// shows in layers[0].
juce::ValueTree layerTree (std::initializer_list<juce::NamedValueSet::NamedValue> properties)
{
    juce::ValueTree layer ("LAYER");
    for (const auto& p : properties)
        layer.setProperty (p.name, p.value, nullptr);
    juce::ValueTree program ("PROGRAM");
    program.appendChild (layer, nullptr);
    return program;
}
} // namespace

TEST (ProgramTree, WriteReadWriteIsIdentical)
{
    const auto model = richModel();
    const auto written = pliven::writeProgramTree (model, 44100.0, kickReference());

    // Start, end and slices are not in the model yet; they wait in stored until applyStoredRegion.
    auto read = pliven::readProgramTree (written, false);
    EXPECT_DOUBLE_EQ (read.storedRate, 44100.0);
    EXPECT_EQ (read.stored[0].hash, "00ff00ff00ff00ff00ff00ff00ff00ff");
    EXPECT_EQ (read.stored[0].path, "/samples/kick.wav");
    // The caller finds the sample; here a sample of 10000 frames at the same rate.
    pliven::applyStoredRegion (read.model.layers[0], read.stored[0], 10000, pliven::programRateScale (read.storedRate, 44100.0));
    // The reader leaves a layer's path in stored; copying it back lets the missing file write its
    // path again.
    read.model.layers[2].path = read.stored[2].path;

    const auto again = pliven::writeProgramTree (read.model, 44100.0, kickReference());
    EXPECT_TRUE (again.isEquivalentTo (written)) << again.toXmlString() << written.toXmlString();

    const auto& kick = read.model.layers[0];
    EXPECT_EQ (kick.steps, model.layers[0].steps);
    EXPECT_EQ (kick.slices, model.layers[0].slices);
    EXPECT_EQ (kick.start, 120);
    EXPECT_EQ (kick.end, 9000);
    // Written with count 3, so segment 5 is never stored and reads back as a default segment.
    EXPECT_EQ (read.model.fill.segments[5], pliven::FillSegment {});
    EXPECT_EQ (read.model.recipe, model.recipe);
    EXPECT_EQ (read.model.clip, model.clip);
}

TEST (ProgramTree, LayoutOfTheWrittenTree)
{
    const auto tree = pliven::writeProgramTree (richModel(), 48000.0, kickReference());
    EXPECT_EQ (tree.getType().toString(), "PROGRAM");
    // Five LAYER children, one per slot, then FILL, RECIPE and CLIP: 8 in all.
    ASSERT_EQ (tree.getNumChildren(), 8);
    const char* types[] = { "LAYER", "LAYER", "LAYER", "LAYER", "LAYER", "FILL", "RECIPE", "CLIP" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (tree.getChild (i).getType().toString(), types[i]);

    const auto kick = tree.getChild (0);
    // Properties are written in this fixed order; the kick sets every one of them, giving 13.
    const char* order[] = { "source", "builtin", "name", "hash", "path", "start", "end", "bars", "root",
                            "sliceMode", "sliceSense", "slices", "steps" };
    ASSERT_EQ (kick.getNumProperties(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (kick.getPropertyName (i).toString(), order[i]);
    EXPECT_EQ (kick["slices"].toString(), "120,2000,4410");
    // Each step is five colon-separated fields with the level at three decimals; unset steps are
    // written as the default 0:1:1:0.800:0.
    EXPECT_TRUE (kick["steps"].toString().startsWith ("1:1:1:0.800:0,0:1:1:0.800:0,"));
    EXPECT_TRUE (kick["steps"].toString().contains (",1:16:4:0.050:-24,"));
    EXPECT_TRUE (kick["steps"].toString().endsWith (",1:3:2:0.333:24"));

    EXPECT_FALSE (tree.getChild (1).hasProperty ("path"));      // the track: no path
    EXPECT_EQ (tree.getChild (2)["path"].toString(), "/samples/gone.wav"); // a missing file keeps its path
    // FILL count is 3, so three segments are written even though segment 5 is also set.
    EXPECT_EQ (tree.getChild (5).getNumChildren(), 3);           // the segments in use only
    EXPECT_EQ (tree.getChild (6).getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (7).getNumChildren(), 2);
    EXPECT_FALSE (tree.getChild (7).getChild (1).hasProperty ("channel"));
}

TEST (ProgramTree, StepsText)
{
    struct Case { const char* text; int index; pliven::Step step; };
    // Parsed fields are clamped: the second to 1..16, the third to 1..4, the level to 0.05..1 and
    // the pitch to -24..24, and a NaN level takes the default 0.8. For example "1" reads as 1 then
    // zeros, which clamp to {1, 1, 1, 0.05, 0}.
    const Case cases[] = {
        { "0:1:1:0.800:0", 0, {} },
        { "1", 0, { 1, 1, 1, 0.05f, 0 } },                 // missing fields read as 0
        { "1:0:0:0:-30", 0, { 1, 1, 1, 0.05f, -24 } },      // ratchet 0 → 1, pitch -30 → -24
        { "1:40:9:7:30", 0, { 1, 16, 4, 1.0f, 24 } },
        { "7x:3y:2:0.5:-3z", 0, { 1, 3, 2, 0.5f, -3 } },    // leading integers
        { "1:99999999999999:1:nan:0", 0, { 1, 16, 1, 0.8f, 0 } },
        { "1:2:2:inf:0", 0, { 1, 2, 2, 1.0f, 0 } },
        { "1:2:2:-inf:0", 0, { 1, 2, 2, 0.05f, 0 } },
        { "1,,1", 1, { 0, 1, 1, 0.05f, 0 } },               // an empty token is a step of zeros
        { "1,1", 2, {} },                                   // fewer than 64: the rest are defaults
        { "", 0, {} },
    };
    for (const auto& c : cases)
    {
        pliven::StepArray steps;
        // Starts from a non-default array, so each case shows both what a token overwrites and
        // that steps without a token are reset to the default.
        steps.fill ({ 1, 9, 9, 0.1f, 9 });
        pliven::stepsFromText (c.text, steps);
        EXPECT_EQ (steps[(size_t) c.index], c.step) << c.text;
    }

    // Tokens beyond 64 are ignored.
    juce::String many;
    // 70 tokens whose second field cycles 1..16: token 63 has 63 % 16 + 1 = 16, and tokens 64..69
    // must not overwrite it.
    for (int i = 0; i < 70; ++i)
        many << (i > 0 ? "," : "") << "1:" << (i % 16 + 1) << ":1:0.5:0";
    pliven::StepArray steps;
    pliven::stepsFromText (many, steps);
    EXPECT_EQ (steps[63].length, 16);
    // Writing always gives exactly 64 tokens.
    EXPECT_EQ (juce::StringArray::fromTokens (pliven::stepsToText (steps), ",", "").size(), 64);
}

TEST (ProgramTree, ReaderClamps)
{
    struct Case
    {
        const char* what;
        juce::ValueTree program;
        std::function<void (const pliven::ProgramRead&)> check;
    };

    // Count says 1 but six RULE children follow; the reader keeps four, following the children
    // rather than the stored count, and reads the NaN prob and infinite level as 0.
    juce::ValueTree sixRules ("RECIPE");
    sixRules.setProperty ("count", 1, nullptr);
    for (int i = 0; i < 6; ++i)
        sixRules.appendChild (juce::ValueTree ("RULE", { { "semis", i }, { "prob", notANumber }, { "level", infinity } }), nullptr);

    juce::ValueTree ratchets ("RECIPE");
    // Rat values 200, -3, absent and 3 read as 4, 1, 1 and 3: the range is 1..4, and absent gives
    // 1.
    for (const auto& rat : { juce::var (200), juce::var (-3), juce::var(), juce::var (3) })
        ratchets.appendChild (juce::ValueTree ("RULE", { { "rat", rat } }), nullptr);

    // Count 40 with twenty SEG children: sixteen are kept, op 50 clamps to 11, a NaN a reads as 0
    // and b 1e300 becomes finite, while segment 15 keeps op 15 % 12 = 3.
    juce::ValueTree manySegments ("FILL", { { "count", 40 } });
    for (int i = 0; i < 20; ++i)
        manySegments.appendChild (juce::ValueTree ("SEG", { { "op", i == 1 ? 50 : i % 12 }, { "a", i == 2 ? notANumber : 1.0 }, { "b", 1e300 } }), nullptr);

    // Length 10000 clamps to 4096. Notes with zero or infinite duration or a NaN beat are dropped,
    // leaving two; pitch 300 clamps to 128, velocity 0 rises to 0.01, and NaN pitch and velocity
    // take 60 and 0.8. A length of 0.1 rises to 0.25, and a NaN length gives 4.
    juce::ValueTree clip ("CLIP", { { "length", 10000.0 } });
    clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 1.0 }, { "duration", 0.0 } }), nullptr);
    clip.appendChild (juce::ValueTree ("NOTE", { { "beat", notANumber }, { "duration", 1.0 } }), nullptr);
    clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 2.0 }, { "duration", infinity } }), nullptr);
    clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 2.0 }, { "duration", 1.0 }, { "pitch", 300 }, { "velocity", 0.0 } }), nullptr);
    clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 3.0 }, { "duration", 1.0 }, { "pitch", notANumber }, { "velocity", notANumber } }), nullptr);

    // Builds a PROGRAM with the given top-level properties; passing {} as the child leaves it with
    // no children.
    const auto wrap = [] (juce::ValueTree child, juce::NamedValueSet props = {})
    {
        juce::ValueTree program ("PROGRAM");
        for (const auto& p : props)
            program.setProperty (p.name, p.value, nullptr);
        if (child.isValid())
            program.appendChild (child, nullptr);
        return program;
    };

    // Pattern fields: absent gives {16, 16}, stepsPerBar 2 rises to 4 and length 100 falls to 64.
    // A NaN takes the default, while -infinity gives the minimum 1. Text is read as a number, so
    // "12" gives 12 and "abc" ends at 1.
    const Case cases[] = {
        { "absent pattern", juce::ValueTree ("PROGRAM"), [] (auto& r) { EXPECT_EQ (r.model.pattern, (pliven::Pattern { 16, 16 })); } },
        { "pattern out of range", wrap ({}, { { "stepsPerBar", 2 }, { "length", 100 } }),
          [] (auto& r) { EXPECT_EQ (r.model.pattern, (pliven::Pattern { 4, 64 })); } },
        { "pattern NaN and infinite", wrap ({}, { { "stepsPerBar", notANumber }, { "length", -infinity } }),
          [] (auto& r) { EXPECT_EQ (r.model.pattern, (pliven::Pattern { 16, 1 })); } },
        { "pattern as text", wrap ({}, { { "stepsPerBar", "12" }, { "length", "abc" } }),
          [] (auto& r) { EXPECT_EQ (r.model.pattern, (pliven::Pattern { 12, 1 })); } },
        { "layer fields", layerTree ({ { "source", 7 }, { "sliceMode", -3 }, { "sliceSense", 5.0 }, { "bars", notANumber }, { "root", infinity }, { "builtin", 1e12 } }),
          [] (auto& r)
          {
              // Source 7 clamps to 2, sliceMode -3 to 0 and sliceSense 5 to 1. A NaN bars reads as
              // 0, an infinite root as -1, and builtin 1e12 saturates at the int32 maximum.
              const auto& l = r.model.layers[0];
              EXPECT_EQ (l.source, 2);
              EXPECT_EQ (l.sliceMode, 0);
              EXPECT_FLOAT_EQ (l.sliceSense, 1.0f);
              EXPECT_EQ (l.bars, 0.0);
              EXPECT_EQ (l.root, -1);
              EXPECT_EQ (l.builtin, std::numeric_limits<int32_t>::max());
          } },
        { "layer absent fields", layerTree ({ { "sliceSense", notANumber } }),
          [] (auto& r)
          {
              // Absent builtin and root read as -1, and a NaN sliceSense takes the default 0.6.
              const auto& l = r.model.layers[0];
              EXPECT_EQ (l.builtin, -1);
              EXPECT_EQ (l.root, -1);
              EXPECT_FLOAT_EQ (l.sliceSense, 0.6f);
          } },
        { "six rules", wrap (sixRules), [] (auto& r)
          {
              EXPECT_EQ (r.model.recipe.count, 4);
              EXPECT_EQ (r.model.recipe.rules[3].semis, 3);
              EXPECT_EQ (r.model.recipe.rules[0].prob, 0.0f);
              EXPECT_EQ (r.model.recipe.rules[0].level, 0.0f);
              EXPECT_EQ (r.model.recipe.rules[0].select, 0); // absent reads 0, not the rule default
          } },
        { "ratchets", wrap (ratchets), [] (auto& r)
          {
              const auto& rules = r.model.recipe.rules;
              EXPECT_EQ (rules[0].rat, 4); // a crafted 200 would retrigger a step hundreds of times
              EXPECT_EQ (rules[1].rat, 1);
              EXPECT_EQ (rules[2].rat, 1);
              EXPECT_EQ (rules[3].rat, 3);
          } },
        { "no rules", wrap (juce::ValueTree ("RECIPE", { { "count", 3 } })), [] (auto& r) { EXPECT_EQ (r.model.recipe.count, 0); } },
        { "too many segments", wrap (manySegments), [] (auto& r)
          {
              EXPECT_EQ (r.model.fill.count, 16);
              EXPECT_EQ (r.model.fill.segments[1].op, 11);
              EXPECT_EQ (r.model.fill.segments[2].a, 0.0f);
              EXPECT_TRUE (std::isfinite (r.model.fill.segments[0].b));
              EXPECT_EQ (r.model.fill.segments[15].op, 3);
          } },
        { "fill count 0", wrap (juce::ValueTree ("FILL", { { "count", 0 } })), [] (auto& r) { EXPECT_EQ (r.model.fill.count, 1); } },
        { "fill count NaN", wrap (juce::ValueTree ("FILL", { { "count", notANumber } })), [] (auto& r) { EXPECT_EQ (r.model.fill.count, 1); } },
        { "clip", wrap (clip), [] (auto& r)
          {
              EXPECT_EQ (r.model.clip.length, 4096.0);
              ASSERT_EQ (r.model.clip.notes.size(), 2u);
              EXPECT_EQ (r.model.clip.notes[0].pitch, 128);
              EXPECT_FLOAT_EQ (r.model.clip.notes[0].velocity, 0.01f);
              EXPECT_EQ (r.model.clip.notes[1].pitch, 60);
              EXPECT_FLOAT_EQ (r.model.clip.notes[1].velocity, 0.8f);
          } },
        { "short clip", wrap (juce::ValueTree ("CLIP", { { "length", 0.1 } })), [] (auto& r) { EXPECT_EQ (r.model.clip.length, 0.25); } },
        { "NaN clip", wrap (juce::ValueTree ("CLIP", { { "length", notANumber } })), [] (auto& r) { EXPECT_EQ (r.model.clip.length, 4.0); } },
        { "rate NaN", wrap ({}, { { "rate", notANumber } }), [] (auto& r) { EXPECT_EQ (pliven::programRateScale (r.storedRate, 48000.0), 1.0); } },
    };

    for (const auto& c : cases)
    {
        // Labels any failure with its case name, since all cases share one loop.
        SCOPED_TRACE (c.what);
        c.check (pliven::readProgramTree (c.program, false));
    }
}

TEST (ProgramTree, LayersLanesAndTheInstrument)
{
    juce::ValueTree program ("PROGRAM");
    // A LANE child takes a slot just like a LAYER. This one lands in slot 0, so the six LAYERs
    // fill slots 1 to 4 as L0..L3, and L4, L5 and the closing LANE are dropped.
    program.appendChild (juce::ValueTree ("LANE", { { "steps", "1:2" } }), nullptr);
    for (int i = 0; i < 6; ++i)
        program.appendChild (juce::ValueTree ("LAYER", { { "source", 2 }, { "name", "L" + juce::String (i) } }), nullptr);
    program.appendChild (juce::ValueTree ("LANE", { { "steps", "1:3" } }), nullptr); // no slot left

    const auto effect = pliven::readProgramTree (program, false);
    EXPECT_EQ (effect.model.layers[0].steps[0].length, 2);
    EXPECT_EQ (effect.model.layers[1].name, "L0");
    EXPECT_EQ (effect.model.layers[4].name, "L3");
    EXPECT_EQ (effect.model.layers[4].source, pliven::sourceTrack);

    // With the flag true, a source-2 layer comes back empty instead of as a track.
    const auto instrument = pliven::readProgramTree (program, true);
    EXPECT_EQ (instrument.model.layers[1].source, pliven::sourceEmpty);
}

TEST (ProgramTree, RegionsAreScaledAndClamped)
{
    pliven::StoredSample stored;
    stored.start = 441;
    stored.end = 44100;
    // The slices include values beyond any sample, below zero and NaN.
    stored.slices = { 441, 22050, 1e12, -5, notANumber };

    struct Case { double scale; int frames; int start, end; std::vector<int32_t> slices; };
    // Positions are multiplied by scale and clamped to the sample. With 48000 / 44100, 441 → 480
    // and 22050 → 24000, while 1e12 stops at frames - 1 and -5 and NaN become 0. With 30000
    // frames, the end 44100 clamps to 30000.
    const Case cases[] = {
        { 48000.0 / 44100.0, 100000, 480, 48000, { 480, 24000, 99999, 0, 0 } },
        { 1.0, 30000, 441, 30000, { 441, 22050, 29999, 0, 0 } },
        { 1.0, 445, 0, 445, { 441, 444, 444, 0, 0 } },  // region of 4 frames: the whole sample
    };
    for (const auto& c : cases)
    {
        pliven::LayerSlot layer;
        pliven::applyStoredRegion (layer, stored, c.frames, c.scale);
        EXPECT_EQ (layer.start, c.start) << c.frames;
        EXPECT_EQ (layer.end, c.end) << c.frames;
        EXPECT_EQ (layer.slices, c.slices) << c.frames;
    }

    // A stored rate of 0 or 1000 gives no scaling; 44100 gives the plain ratio.
    EXPECT_EQ (pliven::programRateScale (0.0, 48000.0), 1.0);
    EXPECT_EQ (pliven::programRateScale (1000.0, 48000.0), 1.0);
    EXPECT_DOUBLE_EQ (pliven::programRateScale (44100.0, 48000.0), 48000.0 / 44100.0);
}

TEST (ValueTreeReader, IntactBlocksReadAsBeforeAndHostileOnesNot)
{
    const auto tree = pliven::writeProgramTree (richModel(), 48000.0, kickReference());
    juce::MemoryOutputStream out;
    // writeToStream produces JUCE's binary ValueTree format, which readValueTree must read back
    // unchanged.
    tree.writeToStream (out);
    const auto* bytes = static_cast<const uint8_t*> (out.getData());
    EXPECT_TRUE (pliven::readValueTree (bytes, out.getDataSize()).isEquivalentTo (tree));

    // Cut anywhere, the block is refused rather than read in part.
    for (size_t cut : { (size_t) 1, (size_t) 9, out.getDataSize() / 2, out.getDataSize() - 1 })
        EXPECT_FALSE (pliven::readValueTree (bytes, cut).isValid()) << cut;

    // A tree that claims two billion properties or children, or nests 100 levels deep.
    const uint8_t manyProperties[] = { 'A', 0, 4, 0xff, 0xff, 0xff, 0x7f, 0 };
    const uint8_t manyChildren[] = { 'A', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
    // Blocks whose counts promise more entries than the data holds are refused instead of being
    // read.
    EXPECT_FALSE (pliven::readValueTree (manyProperties, sizeof (manyProperties)).isValid());
    EXPECT_FALSE (pliven::readValueTree (manyChildren, sizeof (manyChildren)).isValid());

    // Built in a loop to 100 levels of nesting; the reader refuses a tree that deep.
    std::vector<uint8_t> deep;
    for (int i = 0; i < 100; ++i)
        deep.insert (deep.end(), { 'A', 0, 0, 1, 1 });
    deep.insert (deep.end(), { 'A', 0, 0, 0 });
    EXPECT_FALSE (pliven::readValueTree (deep.data(), deep.size()).isValid());

    // A binary property that claims 2 GB.
    const uint8_t hugeBinary[] = { 'A', 0, 1, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 1, 2, 3, 0 };
    EXPECT_FALSE (pliven::readValueTree (hugeBinary, sizeof (hugeBinary)).isValid());
}

} // namespace programtreetest
