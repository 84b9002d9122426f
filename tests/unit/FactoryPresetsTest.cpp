/*
 * Pins the shared factory preset table and the builders that fill it. Each entry's index must hold
 * a fixed name and category, because that index is both the host program number and the saved
 * factory index. The helpers read entries without side effects: entry looks up by index with
 * bounds checking, paramOf finds the last value written for an id, and onSteps renders a lane as
 * one character per step. Table tests compare parameters, lanes, step patterns, recipes and fill
 * programs entry by entry. Builder tests run the same builders on local tables to pin length,
 * ordering, conversion and limit rules. The last test checks that concurrent first calls all get
 * one table.
 */
#include "BuiltinSounds.h"
#include "FactoryPresetTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

namespace factorypresetstest
{

using pliven::FactoryPreset;

namespace
{
// The table's order is the host's program index and the saved "factory" index.
const char* const expectedNames[] = {
    // "INIT": 0 to 0
    "INIT",
    // "FOLLOW": 1 to 17
    "Follow - Hit On Every Hit", "Follow - Notes + Rhythm", "Follow - Sub Under The Kick",
    "Follow - Clap On The Snare", "Follow - Shaker On The Hats", "Follow - Kick Snare Hat Stack",
    "Follow - Vocal Gate", "Follow - Vocal Sings The Notes", "Follow - Notes Only",
    "Follow - Chop To The Rhythm", "Follow - Bass Doubles The Notes", "Follow - Bell Answers An Octave Up",
    "Follow - Ghosts In The Gaps", "Follow - Stab On The Accents", "Follow - Pad Gated By The Groove",
    "Follow - Loop Locked + Gated", "Follow - Loop Locked",
    // "GATE": 18 to 31
    "Gate - Trance 1/16", "Gate - Trance Accents", "Gate - Broken", "Gate - Offbeat Pump", "Gate - 3-3-2",
    "Gate - Dotted 8ths", "Gate - Gallop", "Gate - Shuffle", "Gate - Half Time", "Gate - Stutter Build",
    "Gate - Triplets", "Gate - Slow Swell", "Gate - Pad Trance", "Gate - Call & Response",
    // "CHOP": 32 to 40
    "Chop - 1/8 In Order", "Chop - 1/16 Stutter", "Chop - 3-3-2", "Chop - Random", "Chop - Offbeats",
    "Chop - Keeps The Phrase", "Chop - Reverse Pieces", "Chop - Ratchet Ends", "Chop - Top Loop Re-Chop",
    // "RHYTHM": 41 to 60
    "Rhythm - Four On The Floor", "Rhythm - Offbeat Hats", "Rhythm - Backbeat Clap", "Rhythm - House Top",
    "Rhythm - Tresillo", "Rhythm - Son Clave 3-2", "Rhythm - Rumba Clave", "Rhythm - Bossa",
    "Rhythm - Cascara", "Rhythm - Cinquillo", "Rhythm - Afro Bell 12/8", "Rhythm - Dembow", "Rhythm - Gallop",
    "Rhythm - Shuffle Shakers", "Rhythm - 2-Step", "Rhythm - Rolling 16ths", "Rhythm - Dotted Rim Echo",
    "Rhythm - Ratchet Fill", "Rhythm - Tribal Toms", "Rhythm - Perc Conversation",
    // "MELODIC": 61 to 70
    "Melodic - Octave Bounce Bass", "Melodic - Offbeat Bass", "Melodic - Rolling Bass",
    "Melodic - Minor Arp Up", "Melodic - Fifths", "Melodic - Trance Run", "Melodic - 3-3-2 Hook",
    "Melodic - Stab Offbeats", "Melodic - Bell Answer", "Melodic - Sub Octave Drop",
    // "SELF LAYER": 71 to 110
    "Octave Up Every Hit", "Sub Octave Glue", "Octave Sandwich", "Fifth Shine", "Power Stack", "Minor Stack",
    "Major Lift", "Sus Air", "Accent Octaves", "Chord Bloom", "Euphoric Octaves", "Wide Octave Air",
    "Dark Sub Thump", "Bass Octave Pump", "Offbeat Ghosts", "Rolling Shadow", "Afro Shaker Ghosts",
    "Tribal Toms", "Dotted Octave Echo", "Tech Stab Echo", "Up Down Bounce", "Call & Response",
    "Melodic Ladder", "Pluck Harmony 3rds", "Vocal Chop Fifths", "House Organ Stack", "Trance Gate Layer",
    "Ratchet Rush", "Glitch Ratchets", "Reverse Swell", "Reverse Octave", "Tape Down", "Tape Up Chirps",
    "Triplet Echoes", "Shuffle Shadows", "Minimal Clicks", "Perc Fill Ends", "Hypno Fifths 2 Bar",
    "Long Notes Layer", "Stereo Octave Split",
    // "LEARN": 111 to 119
    "Learn Accent Octaves", "Learn Up & Down", "Learn Ghost Groove", "Learn Fifth Answers", "Learn Tribal",
    "Learn Harmony", "Learn Melodic Split", "Learn Glitch", "Learn Reverse Swells",
    // "TRACK FOLLOWS": 120 to 128
    "Track Plays The Clip", "Track Chops To The Clip", "Track Rhythm Only", "Track Notes Only",
    "Track Legato Glide", "Track Tight Stabs", "Track Octave Up", "Track Sub Follow", "Track Folded Keys",
    // "ROLL TIGHT": 129 to 136
    "Tight Rolling Hats", "Tight Ghost Clicks", "Tech Rumble Ghosts", "Peak Time Roller", "Tight Shadow Perc",
    "Minimal Ticks", "Tight Full Roll", "Tech Dark Shuffle",
    // "ROLL SWING": 137 to 144
    "Afro Swing Shakers", "Tribal Swing", "Afro Log Ghosts", "Swing Soft Roll", "Sunset Swing",
    "Afro Full Swing", "Swing Bright Clicks", "Bongo Shadows",
    // "ROLL HYPNOTIC": 145 to 152
    "Hypnotic Echo Ghosts", "Melodic Shadow", "Deep Hypno Roll", "Hypnotic Fifth Ghosts", "Hypnotic Sparse",
    "Hypnotic Pulse", "Hypnotic Octave Down", "Hypnotic Glass",
    // "FILL": 153 to 182
    "Classic 7-8 Turn", "Stutter Build", "Rewind End", "Reverse Bar", "Octave Jump", "Sub Drop",
    "Octave Bounce", "Pitch Dive", "Pitch Rise", "Tape Stop End", "Re-Note Climb", "Re-Note Answer",
    "Bass Turnaround", "Arp Fall", "Arp Rise", "Chop Shuffle", "Chop Reverse Order", "Chop Doubles",
    "Chop Scatter", "Gate Trance", "Gate Broken", "Filter Close", "Filter Resonant Dive", "Half Time Drop",
    "Glitch Storm", "Glitch Last Beat", "4 Bar Stutter Tag", "2 Bar Story", "Drop Lift", "Bass 7-8 Octaves",
    // "VARIATION": 183 to 188
    "Whole Loop Light", "Whole Loop Medium", "Whole Loop Wild", "Melody Re-Writer", "Bass Variations",
    "Drum Loop Mangler",
};

// An inclusive range of table indices that share a category. The ranges must match the index notes
// in expectedNames.
struct CategoryRun { const char* category; int first; int last; };
// The runs are contiguous from 0 to 188 with no gap, so every entry's category is checked.
const CategoryRun categoryRuns[] = {
    { "INIT", 0, 0 },           { "FOLLOW", 1, 17 },       { "GATE", 18, 31 },
    { "CHOP", 32, 40 },         { "RHYTHM", 41, 60 },      { "MELODIC", 61, 70 },
    { "SELF LAYER", 71, 110 },  { "LEARN", 111, 119 },     { "TRACK FOLLOWS", 120, 128 },
    { "ROLL TIGHT", 129, 136 }, { "ROLL SWING", 137, 144 }, { "ROLL HYPNOTIC", 145, 152 },
    { "FILL", 153, 182 },       { "VARIATION", 183, 188 },
};

// at() makes an index past the table throw std::out_of_range, failing the test instead of reading
// past the end.
const FactoryPreset& entry (int index)
{
    return pliven::factoryPresets().at ((size_t) index);
}

/** The value an entry gives a parameter (the last one written wins); NaN when it writes none. */
float paramOf (const FactoryPreset& preset, const juce::String& id)
{
    // NaN never compares equal or near, so an id the entry does not write fails any value check,
    // and std::isnan can detect it. The loop does not stop at the first match: for {"l1on", 1},
    // {"l1on", 0} it returns 0.
    float value = std::nanf ("");
    for (const auto& [paramId, v] : preset.params)
        if (paramId == id)
            value = v;
    return value;
}

/** Steps that sound in a lane, one character per step: the step's ratchet digit, '.' for a rest. */
std::string onSteps (const pliven::PresetLane& lane, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        const auto& step = lane.steps[(size_t) i];
        // An on step prints its ratchet count as a digit: ratchet 1 gives '1' and ratchet 3 gives
        // '3'. A rest prints '.'. Only the first count steps are read, so count must not exceed
        // the lane's step array.
        text += step.on != 0 ? (char) ('0' + step.ratchet) : '.';
    }
    return text;
}
} // namespace

TEST (FactoryPresets, NamesAndCategoriesComeInTableOrder)
{
    const auto& table = pliven::factoryPresets();
    // The size is asserted first so that indexing expectedNames in the loop below stays within
    // bounds.
    ASSERT_EQ (table.size(), std::size (expectedNames));

    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (table[i].name, juce::String (expectedNames[i])) << "entry " << i;

    for (const auto& run : categoryRuns)
        for (int i = run.first; i <= run.last; ++i)
            EXPECT_EQ (entry (i).category, juce::String (run.category)) << "entry " << i;
}

// needsTrack must be false for exactly indices 0 to 70 and true from 71 on. The instrument build's
// program list depends on this split.
TEST (FactoryPresets, OnlyEntriesOnBuiltinSoundsWorkWithoutTheTrack)
{
    const auto& table = pliven::factoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (table[i].needsTrack, i >= 71) << table[i].name;
}

TEST (FactoryPresets, EveryEntryHasADescriptionAndStartsWithItsMode)
{
    for (const auto& preset : pliven::factoryPresets())
    {
        EXPECT_TRUE (preset.description.endsWithChar ('.')) << preset.name;
        // ASSERT stops this test before front() could be called on an empty parameter list.
        ASSERT_FALSE (preset.params.empty()) << preset.name;
        EXPECT_EQ (preset.params.front().first, "mode") << preset.name;
    }
}

TEST (FactoryPresets, EntriesWriteTheirParameterValues)
{
    struct Case { int index; const char* id; float value; };
    // Levels on the track entries are decibel forms of gains: -6.0206 is 20 log10 (0.5), -7.9588
    // is 20 log10 (0.4), -13.1515 is 20 log10 (0.22) and -14.8945 is 20 log10 (0.18). Entry 111's
    // -8.4043 is 20 log10 (0.38), the level of its first rule in LearnRecipesHoldTheirRules.
    const Case cases[] = {
        // "Follow - Hit On Every Hit": a rim on every guide hit, the other layers off
        { 1, "l1trig", 1 }, { 1, "l1play", 3 }, { 1, "l1level", -8 }, { 1, "l1on", 1 },
        { 1, "l2on", 0 }, { 1, "l3on", 0 }, { 1, "l4on", 0 },
        // "Follow - Notes + Rhythm"
        { 2, "l1level", -7 }, { 2, "l1notes", 1 }, { 2, "l1play", 3 },
        { 3, "l1band", 1 }, { 3, "l1level", -6 },
        // "Follow - Kick Snare Hat Stack": three bands, the hat panned
        { 6, "l1band", 1 }, { 6, "l2band", 2 }, { 6, "l3band", 3 }, { 6, "l3pan", 0.3f }, { 6, "l3level", -11 },
        { 6, "l4on", 0 },
        // "Follow - Vocal Sings The Notes"
        { 8, "l1warp", 3 }, { 8, "l1tune", 0.6f }, { 8, "l1release", 60 }, { 8, "l1fold", 1 }, { 8, "l1play", 1 },
        // "Follow - Notes Only": free running, gliding
        { 9, "l1trig", 0 }, { 9, "l1glide", 20 }, { 9, "l1level", -7 },
        { 10, "l1play", 2 }, { 10, "l1release", 30 },
        { 11, "l1length", 0.9f }, { 11, "l1release", 60 },
        { 12, "l1pitch", 12 }, { 12, "l1level", -15 },
        { 13, "l1trig", 4 }, { 13, "l1level", -13 },
        { 14, "l1trig", 3 }, { 14, "l1fold", 1 },
        { 15, "l1key", 1 }, { 15, "l1attack", 4 }, { 15, "l1release", 90 },
        { 17, "l1trig", 0 }, { 17, "l1play", 1 }, { 17, "l1level", -9 },
        // GATE
        { 18, "l1trig", 2 }, { 18, "l1play", 1 }, { 18, "l1length", 0.5f }, { 18, "l1attack", 1 }, { 18, "l1release", 15 },
        { 18, "l1key", 0 }, { 18, "l1level", -6 },
        { 21, "l1length", 0.9f }, { 21, "l1attack", 8 }, { 21, "l1release", 60 },
        { 25, "swing", 0.22f },
        { 26, "l1length", 0.95f }, { 26, "l1attack", 4 }, { 26, "l1release", 120 },
        { 29, "l1length", 1 }, { 29, "l1attack", 120 }, { 29, "l1release", 220 },
        { 30, "l1key", 1 }, { 30, "l1release", 20 },
        { 31, "l1key", 0 }, { 31, "l2key", 1 }, { 31, "l2level", -9 }, { 31, "l2length", 0.8f }, { 31, "l3on", 0 },
        // CHOP
        { 32, "l1play", 2 }, { 32, "l1release", 25 }, { 32, "l1order", 0 }, { 32, "l1length", 0.9f },
        { 33, "l1length", 0.6f }, { 35, "l1order", 3 }, { 37, "l1order", 1 },
        { 38, "l1reverse", 1 }, { 38, "l1length", 1 }, { 39, "l1reverse", 0 },
        { 40, "l1order", 3 },
        // RHYTHM
        { 41, "l1level", -6 }, { 41, "l1trig", 2 }, { 41, "l1play", 3 },
        { 44, "l1level", -10 }, { 44, "l2level", -9 }, { 44, "l3level", -15 }, { 44, "l4on", 0 },
        { 51, "l1pitch", 5 }, { 51, "l1level", -8 },
        { 54, "swing", 0.2f },
        { 59, "l1pan", -0.3f }, { 59, "l1pitch", 12 }, { 59, "l2pan", 0.3f }, { 59, "l2pitch", 17 }, { 59, "l2level", -10 },
        { 60, "l1pan", -0.25f }, { 60, "l2pan", 0.25f },
        // MELODIC
        { 61, "l1notes", 1 }, { 61, "l1length", 0.8f }, { 61, "l1level", -7 },
        { 62, "l1level", -6 }, { 66, "l1length", 0.5f }, { 66, "l1level", -9 },
        { 69, "l1level", -13 }, { 69, "l1length", 1 },
        // SELF LAYER: "Octave Up Every Hit" at 20 log10 (0.45) dB, tone 0.9 - 1
        { 71, "l1level", -6.9357f }, { 71, "l1tone", -0.1f }, { 71, "l1pitch", 12 }, { 71, "l1length", 0.7f },
        { 71, "l1trig", 3 }, { 71, "l1play", 3 }, { 71, "l1warp", 0 }, { 71, "l1attack", 2 }, { 71, "l1release", 40 },
        { 71, "l1tune", 0.5f }, { 71, "l1notes", 0 }, { 71, "l2on", 0 },
        { 72, "l1pitch", -12 }, { 72, "l1level", -6.0206f }, { 72, "l1tone", -0.65f }, { 72, "l1length", 0.8f },
        { 73, "l2pitch", -12 }, { 73, "l2level", -7.9588f }, { 73, "l2tone", -0.55f },
        { 78, "width", 0.8f }, { 78, "l1pan", -0.5f }, { 78, "l2pan", 0.5f }, { 78, "l2pitch", 12 }, { 78, "l1pitch", 5 },
        { 80, "l3pitch", 10 }, { 80, "l3level", -13.1515f }, { 80, "l1length", 1 },
        { 81, "width", 0.9f }, { 82, "width", 1 }, { 82, "l2pitch", 24 }, { 82, "l2pan", 0.8f },
        { 83, "l1warp", 1 }, { 83, "l1tone", -0.8f }, { 83, "l1length", 0.9f },
        { 85, "l1trig", 4 }, { 85, "l1pitch", 0 }, { 85, "l1length", 0.5f },
        { 87, "swing", 0.18f },
        { 88, "swing", 0.12f }, { 88, "l1pitch", -5 }, { 88, "l2pitch", -7 }, { 88, "l1warp", 1 }, { 88, "l2warp", 1 },
        { 88, "l1pan", -0.3f }, { 88, "l2pan", 0.3f },
        { 89, "l1trig", 2 },
        { 93, "l4pitch", 10 }, { 93, "l4on", 1 }, { 93, "l4trig", 2 },
        { 95, "l2pitch", 12 }, { 95, "l2length", 0.4f },
        { 96, "l3pitch", 19 }, { 96, "l3level", -14.8945f },
        { 100, "l1reverse", 1 }, { 100, "l1length", 0.9f }, { 101, "l1reverse", 1 }, { 101, "l1pitch", 12 },
        { 102, "l1warp", 1 }, { 103, "l1warp", 1 }, { 103, "l1length", 0.35f },
        { 105, "swing", 0.25f }, { 106, "l1length", 0.15f }, { 106, "l1tone", -0.05f },
        { 110, "width", 1 }, { 110, "l1pan", -1 }, { 110, "l2pan", 1 }, { 110, "l2pitch", -12 },
        // LEARN: one layer per rule, from the rule's settings
        { 111, "l1pitch", 12 }, { 111, "l1level", -8.4043f }, { 111, "l2pitch", -12 }, { 111, "l2tone", -0.5f },
        { 111, "l3trig", 4 }, { 111, "l3on", 1 }, { 111, "l4on", 0 }, { 111, "l1length", 0.7f }, { 111, "l1play", 3 },
        { 113, "l2warp", 1 }, { 113, "l1warp", 0 }, { 115, "l1warp", 1 }, { 115, "l1pitch", -5 },
        { 118, "l1warp", 0 }, { 118, "l2warp", 1 }, { 118, "l3warp", 1 }, { 118, "l3pitch", -12 },
        { 119, "l1reverse", 1 }, { 119, "l2reverse", 0 }, { 119, "l3on", 0 }, { 119, "l4on", 0 },
        // TRACK FOLLOWS: the track at -4.4 dB, the dry track muted
        { 120, "l1level", -4.4f }, { 120, "l1trig", 1 }, { 120, "l1play", 1 }, { 120, "l1attack", 3 }, { 120, "l1notes", 1 },
        { 120, "dry", 0 }, { 120, "l2on", 0 },
        { 121, "l1play", 2 }, { 121, "l1attack", 1 }, { 121, "l1release", 25 },
        { 122, "l1notes", 0 }, { 123, "l1trig", 0 }, { 123, "l1glide", 25 },
        { 124, "l1attack", 8 }, { 124, "l1release", 160 }, { 124, "l1glide", 90 },
        { 125, "l1attack", 0.5f }, { 125, "l1release", 12 }, { 125, "l1play", 2 },
        { 126, "l1pitch", 12 }, { 127, "l1pitch", -12 }, { 127, "l1attack", 4 }, { 128, "l1fold", 1 },
        // ROLL
        { 129, "mode", 1 }, { 129, "rollStyle", 0 }, { 129, "roll", 0.55f }, { 137, "rollStyle", 1 }, { 145, "rollStyle", 2 },
        { 152, "rollPitch", 12 }, { 152, "rollTone", 0.85f }, { 151, "rollPitch", -12 },
        // FILL and VARIATION
        { 153, "mode", 2 }, { 153, "fillCycle", 3 }, { 153, "fillLength", 2 }, { 155, "fillCycle", 2 }, { 155, "fillLength", 0 },
        { 175, "fillLength", 3 }, { 178, "fillLength", 0 }, { 179, "fillLength", 1 }, { 180, "fillCycle", 4 }, { 180, "fillLength", 3 },
        { 181, "fillCycle", 4 },
        { 183, "fillAll", 1 }, { 183, "fillAmount", 0.2f }, { 183, "fillCycle", 3 }, { 185, "fillAmount", 0.7f },
        { 185, "fillCycle", 2 }, { 188, "fillAmount", 0.4f }, { 188, "fillCycle", 2 },
    };

    // Each case reads the last value the entry writes for the id. An id the entry never writes
    // yields NaN and fails the check.
    for (const auto& c : cases)
    {
        const auto got = paramOf (entry (c.index), c.id);
        EXPECT_NEAR (got, c.value, 1.0e-4f) << entry (c.index).name << " " << c.id;
    }
}

TEST (FactoryPresets, LanesHoldTheirSoundsAndPatterns)
{
    // source is the lane's raw number; 2 is what selfLayer gives a track layer. builtin is -1
    // where the lane has no built-in sound. steps is rendered over the entry's length, so its
    // character count equals length.
    struct Case { int index; int lane; int source; int builtin; int stepsPerBar; int length; const char* steps; };
    const Case cases[] = {
        { 1, 0, 1, pliven::soundRim, 16, 16, "................" },
        { 13, 0, 1, pliven::soundShaker, 16, 16, "1111111111111111" },
        { 14, 0, 1, pliven::soundStabCm, 16, 16, "1..1..1...1.1..." },
        { 19, 0, 1, pliven::soundVoxAhC2, 16, 16, "1111111111111111" },
        { 27, 0, 1, pliven::soundVoxAhC2, 16, 32, "1.1.1.1.1.1.1.1.111111112222334." },
        { 28, 0, 1, pliven::soundVoxAhC2, 12, 12, "111111111111" },
        { 30, 0, 1, pliven::soundPadCm, 16, 16, "1111111111111111" },
        { 31, 1, 1, pliven::soundPadCm, 16, 16, "........1.1.1.1." },
        { 39, 0, 1, pliven::soundVoxPhrase, 16, 16, "1...1...1...2.34" },
        { 40, 0, 1, pliven::soundTopLoop, 16, 16, "1.11.1.11.11.1.1" },
        { 44, 0, 1, pliven::soundClosedHat, 16, 16, "..1...1...1...1." },
        { 44, 1, 1, pliven::soundClap, 16, 16, "....1.......1..." },
        { 44, 2, 1, pliven::soundShaker, 16, 16, "1111111111111111" },
        { 44, 3, 0, -1, 16, 16, "................" },
        { 51, 0, 1, pliven::soundClickPerc, 12, 12, "1.1.11.1.1.1" },
        { 52, 1, 1, pliven::soundRim, 16, 16, "...1..1....1..1." },
        { 58, 0, 1, pliven::soundClickPerc, 16, 16, "1...1...1...2.34" },
        { 70, 0, 1, pliven::soundSubHitC1, 16, 16, "1.......1......." },
        { 71, 0, 2, -1, 16, 16, "1111111111111111" },
        { 72, 0, 2, -1, 16, 16, "1...1...1...1..." },
        { 92, 1, 2, -1, 16, 16, "........1.1.1.1." },
        { 93, 0, 2, -1, 16, 16, "..1............." },
        { 93, 1, 2, -1, 16, 16, "......1........." },
        { 93, 2, 2, -1, 16, 16, "..........1....." },
        { 93, 3, 2, -1, 16, 16, "..............1." },
        { 99, 1, 2, -1, 16, 16, ".......2.......3" },
        { 104, 0, 2, -1, 12, 12, ".11.11.11.11" },
        { 108, 0, 2, -1, 16, 32, "1..1..1.........1..1..1...1.1.1." },
        { 109, 0, 2, -1, 16, 16, "1...1...1...1..." },
        { 120, 0, 2, -1, 16, 16, "................" },
        { 120, 1, 0, -1, 16, 16, "................" },
        { 129, 0, 0, -1, 16, 16, "................" },
        { 153, 0, 0, -1, 16, 16, "................" },
    };

    for (const auto& c : cases)
    {
        const auto& preset = entry (c.index);
        SCOPED_TRACE (preset.name.toStdString() + ", lane " + std::to_string (c.lane));
        const auto& lane = preset.lanes[(size_t) c.lane];
        EXPECT_EQ (lane.source, c.source);
        EXPECT_EQ (lane.builtin, c.builtin);
        EXPECT_EQ (preset.stepsPerBar, c.stepsPerBar);
        EXPECT_EQ (preset.length, c.length);
        // Entry 1's rim lane is all rests: it plays on guide hits (l1trig 1) rather than from
        // steps. Entries 120, 129 and 153 are also all rests.
        EXPECT_EQ (onSteps (lane, preset.length), c.steps);
    }
}

// Step fields beyond on and ratchet are stored as written: per-step velocity on the shaker, +12
// pitch on step 2 of the bass, and a step 2 held for two steps with step 3 silent on the pump.
TEST (FactoryPresets, StepsKeepTheirVelocityPitchAndHold)
{
    // "Rhythm - House Top" shaker accents, "Melodic - Octave Bounce Bass" octaves,
    // "Gate - Offbeat Pump" held steps.
    const auto& shaker = entry (44).lanes[2].steps;
    EXPECT_FLOAT_EQ (shaker[0].velocity, 0.8f);
    EXPECT_FLOAT_EQ (shaker[1].velocity, 0.5f);

    const auto& bass = entry (61).lanes[0].steps;
    EXPECT_EQ (bass[0].pitch, 0);
    EXPECT_EQ (bass[2].pitch, 12);

    const auto& pump = entry (21).lanes[0].steps;
    EXPECT_EQ (pump[2].length, 2);
    EXPECT_EQ (pump[3].on, 0);
}

// Entries 0 to 70 are one bar of 16 except three named ones. None of them carries a recipe (count
// 0); recipes appear only on track entries.
TEST (FactoryPresets, EntriesOnBuiltinSoundsHaveOneBarUnlessTheirPatternIsLonger)
{
    for (int i = 0; i <= 70; ++i)
    {
        const auto& preset = entry (i);
        const int expected = preset.name == "Gate - Stutter Build" ? 32
                           : (preset.name == "Gate - Triplets" || preset.name == "Rhythm - Afro Bell 12/8") ? 12
                                                                                                             : 16;
        EXPECT_EQ (preset.length, expected) << preset.name;
        EXPECT_EQ (preset.recipe.count, 0) << preset.name;
    }
}

//==============================================================================
TEST (FactoryPresetBuilders, InitWritesOnlyTheModeAndLayersOff)
{
    const auto& init = entry (0);
    const pliven::PresetParams expected { { "mode", 0.0f }, { "l1on", 0.0f }, { "l2on", 0.0f }, { "l3on", 0.0f }, { "l4on", 0.0f } };
    // Comparing whole vectors checks the order too: mode first, then the four layer-off flags, and
    // nothing else.
    EXPECT_EQ (init.params, expected);
    EXPECT_EQ (init.length, 16);
    for (const auto& lane : init.lanes)
    {
        EXPECT_EQ (lane.source, 0);
        EXPECT_EQ (lane.builtin, -1);
    }
}

// Every setter on the builder is used once, so each of the 22 written parameters has a non-default
// value to trace. Enumerated choices come out as numbers: trigOnHits 3, playChop 2, warpComplex 4,
// orderRandom 3 and bandHigh 3.
TEST (FactoryPresetBuilders, LayerParametersComeInTheirFixedOrder)
{
    pliven::PresetParams params;
    const auto layer = pliven::soundLayer (pliven::soundBellC3, pliven::trigOnHits, pliven::playChop, "x")
                           .withLevel (-3).withPan (0.5f).withAttack (7).withRelease (80).withLength (0.4f)
                           .withTune (0.25f).withGlide (12).withPitch (-5).withOrder (pliven::orderRandom)
                           .withBand (pliven::bandHigh).withWarp (pliven::warpComplex).withNotes().withFold()
                           .withReverse().withKey();
    pliven::presetLayerParams (params, 3, &layer);

    // The prefix comes from the layer number passed to presetLayerParams (3 here), not from the
    // builder. Fields the builder never set (fine, tone, start, formant) are still written as 0,
    // so every layer always contributes 22 pairs.
    const pliven::PresetParams expected {
        { "l3on", 1 }, { "l3level", -3 }, { "l3pan", 0.5f }, { "l3pitch", -5 }, { "l3fine", 0 }, { "l3attack", 7 },
        { "l3release", 80 }, { "l3length", 0.4f }, { "l3tone", 0 }, { "l3start", 0 }, { "l3tune", 0.25f },
        { "l3formant", 0 }, { "l3glide", 12 }, { "l3trig", 3 }, { "l3notes", 1 }, { "l3play", 2 }, { "l3warp", 4 },
        { "l3order", 3 }, { "l3band", 3 }, { "l3fold", 1 }, { "l3reverse", 1 }, { "l3key", 1 },
    };
    EXPECT_EQ (params, expected);

    params.clear();
    // A null layer writes only its off flag, one pair instead of 22.
    pliven::presetLayerParams (params, 2, nullptr);
    EXPECT_EQ (params, (pliven::PresetParams { { "l2on", 0 } }));
}

// Length follows the longest lane, cut to the step limit. A lane shorter than the entry is
// repeated only when it is exactly one bar. For example, a 12-char lane at 12 steps per bar beside
// a 24-char lane repeats: hits at 0 and 11 become 0, 11, 12 and 23. A 12-char lane in a 16-step
// bar is not repeated. A 70-char pattern stops at 64, dropping its final hit. An empty pattern
// still gives one bar of rests.
TEST (FactoryPresetBuilders, LengthFollowsTheLongestLaneAndWholeBarsRepeat)
{
    struct Case
    {
        const char* label;
        std::vector<const char*> patterns;
        int stepsPerBar;
        int length;
        std::vector<std::string> lanes; // on steps over the entry's length
    };
    const Case cases[] = {
        { "12 steps in a 12-step bar", { "xxxxxxxxxxxx" }, 12, 12, { "111111111111" } },
        { "two bars repeat a one-bar lane", { "x...............x.x.............", "x..............." }, 16, 32,
          { "1...............1.1.............", "1...............1..............." } },
        { "12 steps in a 16-step bar stay 12", { "xxxxxxxxxxxx" }, 16, 16, { "111111111111...." } },
        { "an empty pattern is one bar", { "" }, 16, 16, { "................" } },
        { "a 12-step lane beside two bars is not repeated", { "x..x..x..x..", "x..............................x" }, 16, 32,
          { "1..1..1..1......................", "1..............................1" } },
        { "a lane of 70 characters stops at 64", { "x......................................................................x" }, 16, 64,
          { "1..............................................................." } },
        { "two bars of twelve repeat a one-bar lane of twelve", { "x..........x", "x.....................x." }, 12, 24,
          { "1..........11..........1", "1.....................1." } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        std::vector<pliven::PresetLayer> layers;
        for (const auto* pattern : c.patterns)
            layers.push_back (pliven::patternHitLayer (pliven::soundRim, pattern, -6));

        pliven::PresetTable table;
        pliven::addPreset (table, "Test", "TEST", "A test.", layers, {}, c.stepsPerBar);
        ASSERT_EQ (table.size(), 1u);
        const auto& preset = table.front();
        EXPECT_EQ (preset.stepsPerBar, c.stepsPerBar);
        EXPECT_EQ (preset.length, c.length);
        for (size_t i = 0; i < c.lanes.size(); ++i)
            EXPECT_EQ (onSteps (preset.lanes[i], preset.length), c.lanes[i]) << "lane " << i;
        // Steps at and after the entry's length must stay default-constructed, so repetition fills
        // up to the length and not up to maxSteps.
        for (int s = preset.length; s < pliven::maxSteps; ++s)
            EXPECT_EQ (preset.lanes[0].steps[(size_t) s], pliven::Step {}) << "step " << s;
    }
}

// With five layers only four are written. That gives 1 mode + 4 × 22 layer pairs + 2 extras = 91,
// and no l5on. The extras keep their given order after the layers.
TEST (FactoryPresetBuilders, LayersBeyondTheFourthAreIgnoredAndExtrasComeLast)
{
    const auto layer = pliven::patternHitLayer (pliven::soundRim, "x", -6);
    pliven::PresetTable table;
    pliven::addPreset (table, "Five", "TEST", "Five layers.", { layer, layer, layer, layer, layer }, { { "swing", 0.1f }, { "width", 0.5f } });
    const auto& params = table.front().params;
    ASSERT_EQ (params.size(), 1u + 4u * 22u + 2u);
    EXPECT_EQ (params[params.size() - 2], (std::pair<juce::String, float> ("swing", 0.1f)));
    EXPECT_EQ (params.back(), (std::pair<juce::String, float> ("width", 0.5f)));
    EXPECT_TRUE (std::isnan (paramOf (table.front(), "l5on")));
}

// Runs every built-in sound through the gate builder. The key flag is 1 only for the pad, and the
// sound index is always stored as lane 0's builtin.
TEST (FactoryPresetBuilders, GateKeyFollowsOnlyThePad)
{
    for (int sound = 0; sound < pliven::numBuiltinSounds; ++sound)
    {
        pliven::PresetTable table;
        pliven::addGatePreset (table, "Gate", "A gate.", "xxxx", 0.5f, 1, 15, {}, 16, sound);
        EXPECT_EQ (paramOf (table.front(), "l1key"), sound == pliven::soundPadCm ? 1.0f : 0.0f) << "sound " << sound;
        EXPECT_EQ (table.front().lanes[0].builtin, sound);
    }
}

// Level is the gain in dB: 0.45 gives 20 log10 (0.45) = -6.9357 and 1 gives 0. A gain of 0 or
// below gives the -40 dB floor. The tone parameter is tone - 1 with no clamping, so 0.9 gives
// -0.1, 0.2 gives -0.8 and 1.5 gives 0.5.
TEST (FactoryPresetBuilders, SelfLayerConvertsGainAndTone)
{
    struct Case { float gain; float level; float tone; float toneParam; };
    const Case cases[] = { { 0.45f, -6.9357f, 0.9f, -0.1f }, { 1.0f, 0.0f, 1.0f, 0.0f }, { 0.0f, -40.0f, 0.2f, -0.8f },
                           { -1.0f, -40.0f, 1.5f, 0.5f } };
    for (const auto& c : cases)
    {
        const auto layer = pliven::selfLayer (12, "x", pliven::trigOnHits, c.gain, c.tone, 0.7f);
        EXPECT_NEAR (layer.level, c.level, 1.0e-3f) << "gain " << c.gain;
        EXPECT_NEAR (layer.tone, c.toneParam, 1.0e-6f);
        EXPECT_EQ (layer.source, 2);
        EXPECT_EQ (layer.builtin, -1);
        EXPECT_EQ (layer.play, pliven::playHit);
    }

    // One self layer is enough for addPreset to mark the entry as needing the track.
    pliven::PresetTable table;
    pliven::addPreset (table, "Self", "TEST", "The track.", { pliven::selfLayer (0, "x", pliven::trigOnHits, 0.5f, 1, 1) });
    EXPECT_TRUE (table.front().needsTrack);
    EXPECT_EQ (table.front().lanes[0].source, 2);
    EXPECT_EQ (table.front().lanes[0].builtin, -1);
}

// The checks pin recipeRule's argument order: the fourth argument is the level (0.3), the fifth
// the probability (0.5), the eighth the ratchet (3). Decay is always 0.7 and pan 0. makeRecipe
// keeps the first four rules of five. makeFillProgram turns an empty list into one default segment
// and cuts 17 segments to 16.
TEST (FactoryPresetBuilders, RecipeAndFillMakersKeepTheirLimits)
{
    const auto rule = pliven::recipeRule (7, 2, 4, 0.3f, 0.5f, 0.6f, true, 3, true);
    const auto recipe = pliven::makeRecipe ({ rule, rule, rule, rule, rule });
    EXPECT_EQ (recipe.count, 4);
    EXPECT_EQ (recipe.rules[3], rule);
    EXPECT_FLOAT_EQ (rule.decay, 0.7f);
    EXPECT_FLOAT_EQ (rule.pan, 0.0f);
    EXPECT_EQ (rule.rat, 3);
    EXPECT_FLOAT_EQ (rule.prob, 0.5f);
    EXPECT_FLOAT_EQ (rule.level, 0.3f);

    EXPECT_EQ (pliven::makeFillProgram ({}).count, 1);
    EXPECT_EQ (pliven::makeFillProgram ({}).segments[0], pliven::FillSegment {});
    const pliven::FillSegment gate { pliven::fillGate, 1, 0 };
    const auto program = pliven::makeFillProgram ({ gate, gate, gate, gate, gate, gate, gate, gate, gate,
                                                    gate, gate, gate, gate, gate, gate, gate, gate });
    EXPECT_EQ (program.count, 16);
    EXPECT_EQ (program.segments[15], gate);
}

TEST (FactoryPresets, SelfLayerEntriesCarryTheirLearnRecipe)
{
    // The LEARN entry (111..119) whose recipe each SELF LAYER entry (71..110) carries.
    const int recipeOf[] = { 111, 111, 112, 114, 114, 116, 116, 116, 111, 116, 117, 117, 113, 112, 113, 113, 115, 115, 114, 112,
                             112, 112, 117, 116, 114, 116, 111, 118, 118, 119, 119, 113, 118, 114, 113, 113, 118, 114, 117, 112 };
    for (int i = 0; i < 40; ++i)
    {
        const auto& preset = entry (71 + i);
        EXPECT_EQ (preset.recipe, entry (recipeOf[i]).recipe) << preset.name << " should carry " << entry (recipeOf[i]).name;
        // No lane of a SELF LAYER entry may use source 1.
        for (const auto& lane : preset.lanes)
            EXPECT_NE (lane.source, 1) << preset.name;
    }
}

// Entries 111 to 118 hold three rules and 119 holds two. Every rule has decay 0.7 and pan 0,
// matching what recipeRule fixes.
TEST (FactoryPresets, LearnRecipesHoldTheirRules)
{
    struct Case { int index; int rule; int semis; int select; int trigger; int rat; float prob; float level; float tone; bool tape; bool reverse; };
    const Case cases[] = {
        { 111, 0, 12, 1, 3, 1, 1.0f, 0.38f, 1.0f, false, false },
        { 111, 1, -12, 2, 3, 1, 1.0f, 0.32f, 0.5f, false, false },
        { 111, 2, 0, 5, 4, 1, 0.45f, 0.25f, 0.4f, false, false },
        { 112, 0, 12, 7, 3, 1, 1.0f, 0.45f, 1.0f, false, false },
        { 112, 1, -12, 4, 3, 1, 1.0f, 0.4f, 0.55f, false, false },
        { 112, 2, 7, 6, 4, 1, 0.5f, 0.25f, 0.6f, false, false },
        { 113, 0, 0, 6, 4, 1, 1.0f, 0.32f, 0.45f, false, false },
        { 113, 1, 0, 5, 4, 1, 0.4f, 0.2f, 0.35f, true, false },
        { 113, 2, -12, 2, 3, 1, 1.0f, 0.25f, 0.4f, false, false },
        { 114, 0, 7, 1, 3, 1, 1.0f, 0.42f, 1.0f, false, false },
        { 114, 1, 12, 9, 3, 1, 1.0f, 0.4f, 1.0f, false, false },
        { 114, 2, 7, 6, 4, 1, 0.5f, 0.28f, 0.7f, false, false },
        { 115, 0, -5, 5, 4, 1, 0.6f, 0.33f, 0.5f, true, false },
        { 115, 1, -7, 3, 3, 1, 1.0f, 0.3f, 0.6f, false, false },
        { 115, 2, 12, 1, 3, 1, 1.0f, 0.28f, 0.8f, false, false },
        { 116, 0, 3, 0, 3, 1, 1.0f, 0.33f, 0.85f, false, false },
        { 116, 1, 7, 0, 3, 1, 1.0f, 0.33f, 0.85f, false, false },
        { 116, 2, 12, 1, 3, 1, 1.0f, 0.28f, 1.0f, false, false },
        { 117, 0, 12, 10, 3, 1, 1.0f, 0.4f, 1.0f, false, false },
        { 117, 1, -12, 11, 3, 1, 1.0f, 0.42f, 0.5f, false, false },
        { 117, 2, 7, 6, 4, 1, 0.6f, 0.28f, 0.7f, false, false },
        { 118, 0, 0, 9, 3, 3, 1.0f, 0.4f, 1.0f, false, false },
        { 118, 1, 12, 8, 3, 2, 1.0f, 0.35f, 1.0f, true, false },
        { 118, 2, -12, 5, 4, 1, 0.35f, 0.22f, 0.5f, true, false },
        { 119, 0, 0, 1, 3, 1, 1.0f, 0.45f, 0.8f, false, true },
        { 119, 1, 12, 2, 3, 1, 1.0f, 0.3f, 1.0f, false, false },
    };

    for (const auto& c : cases)
    {
        const auto& recipe = entry (c.index).recipe;
        SCOPED_TRACE (entry (c.index).name.toStdString() + ", rule " + std::to_string (c.rule));
        EXPECT_EQ (recipe.count, c.index == 119 ? 2 : 3);
        const auto& r = recipe.rules[(size_t) c.rule];
        EXPECT_EQ (r.semis, c.semis);
        EXPECT_EQ (r.select, c.select);
        EXPECT_EQ (r.trigger, c.trigger);
        EXPECT_EQ (r.rat, c.rat);
        EXPECT_FLOAT_EQ (r.prob, c.prob);
        EXPECT_FLOAT_EQ (r.level, c.level);
        EXPECT_FLOAT_EQ (r.tone, c.tone);
        EXPECT_FLOAT_EQ (r.decay, 0.7f);
        EXPECT_FLOAT_EQ (r.pan, 0.0f);
        EXPECT_EQ (r.tape, c.tape);
        EXPECT_EQ (r.reverse, c.reverse);
    }
}

TEST (FactoryPresets, LearnEntriesHoldTheLanesOfTheFixedCapture)
{
    // Hits on the even steps, the beats strong; accents sound at velocity 1, weak hits at 0.775.
    struct Case { int index; std::vector<std::string> lanes; };
    const Case cases[] = {
        { 111, { "1...1...1...1...", "1...1...1...1...", ".....1...1...1.." } },
        { 112, { "..1...1...1...1.", "..1...1...1...1.", "................" } },
        { 113, { "................", ".1.1.....1.1.1..", "1...1...1...1..." } },
        { 114, { "1...1...1...1...", "..............1.", "................" } },
        { 115, { ".1.1.1.1.1...1.1", "..1...1...1...1.", "1...1...1...1..." } },
        { 116, { "1.1.1.1.1.1.1.1.", "1.1.1.1.1.1.1.1.", "1...1...1...1..." } },
        { 117, { "1...1...1...1...", "..1...1...1...1.", "................" } },
        { 118, { "..............3.", "......2.......2.", ".........1...1.." } },
        { 119, { "1...1...1...1...", "1...1...1...1..." } },
    };

    for (const auto& c : cases)
    {
        const auto& preset = entry (c.index);
        SCOPED_TRACE (preset.name.toStdString());
        EXPECT_EQ (preset.length, 16);
        EXPECT_TRUE (preset.description.endsWith (". Press LEARN: it listens one pattern and writes the layers to your groove."));
        for (size_t k = 0; k < 4; ++k)
        {
            const auto& lane = preset.lanes[k];
            if (k < c.lanes.size())
            {
                EXPECT_EQ (lane.source, 2);
                // The 16-step capture is followed by 48 rests out to 64 steps, so nothing is
                // repeated past the first bar.
                EXPECT_EQ (onSteps (lane, 64), c.lanes[k] + std::string (48, '.')) << "lane " << k;
            }
            else
            {
                // Lanes beyond the listed ones stay source 0.
                EXPECT_EQ (lane.source, 0);
            }
        }
    }

    // Step 14 of entry 118's first lane is a weak hit with three ratchets.
    const auto& glitch = entry (118).lanes[0].steps[14];
    EXPECT_EQ (glitch.ratchet, 3);
    EXPECT_FLOAT_EQ (glitch.velocity, 0.775f);
    EXPECT_FLOAT_EQ (entry (111).lanes[0].steps[0].velocity, 1.0f);
    EXPECT_FLOAT_EQ (entry (111).lanes[2].steps[5].velocity, 0.8f);
}

TEST (FactoryPresets, TrackFollowsEntriesReplayTheTrackWithTheDryTrackMuted)
{
    for (int i = 120; i <= 128; ++i)
    {
        const auto& preset = entry (i);
        EXPECT_FLOAT_EQ (paramOf (preset, "l1level"), -4.4f) << preset.name;
        EXPECT_EQ (preset.params.back(), (std::pair<juce::String, float> ("dry", 0.0f))) << preset.name;
        // 27 pairs: mode, one layer's 22 pairs, three single pairs, and dry as the last pair.
        EXPECT_EQ (preset.params.size(), 1u + 22u + 3u + 1u) << preset.name;
        EXPECT_EQ (preset.lanes[0].source, 2);
    }
}

TEST (FactoryPresets, RollEntriesWriteExactlyTheirSevenValues)
{
    const pliven::PresetParams darkShuffle { { "mode", 1 },     { "rollStyle", 0 },    { "roll", 0.7f },   { "rollTone", 0.2f },
                                             { "rollPitch", -5 }, { "rollDecay", 0.7f }, { "humanize", 0.35f } };
    EXPECT_EQ (entry (136).params, darkShuffle);

    const pliven::PresetParams bongo { { "mode", 1 },     { "rollStyle", 1 },    { "roll", 0.7f },  { "rollTone", 0.45f },
                                       { "rollPitch", -7 }, { "rollDecay", 0.5f }, { "humanize", 0.4f } };
    EXPECT_EQ (entry (144).params, bongo);

    for (int i = 129; i <= 152; ++i)
    {
        const auto& preset = entry (i);
        ASSERT_EQ (preset.params.size(), 7u) << preset.name;
        // Integer division maps 129 to 136 to style 0, 137 to 144 to 1, and 145 to 152 to 2. For
        // example, entry 140 gives (140 - 129) / 8 = 1.
        EXPECT_EQ (preset.params[1].second, (float) ((i - 129) / 8)) << preset.name;
        // Roll entries carry no fill program and no recipe, only their seven parameters.
        EXPECT_EQ (preset.fill, pliven::FillProgram {});
        EXPECT_EQ (preset.recipe.count, 0);
    }
}

TEST (FactoryPresets, FillEntriesHoldTheirPrograms)
{
    using S = pliven::FillSegment;
    struct Case { int index; std::vector<S> segments; };
    const Case cases[] = {
        { 153, { { pliven::fillChop, 0, 0 }, { pliven::fillReNote, 0, 0 }, { pliven::fillStutter, 1, 0 }, { pliven::fillReverse, 1, 0 } } },
        { 154, { { pliven::fillStutter, 2, 0 }, { pliven::fillStutter, 1, 0 }, { pliven::fillStutter, 0.5f, 1 }, { pliven::fillStutter, 0.25f, 2 } } },
        { 155, { { pliven::fillReverse, 1, 0 } } },
        { 158, { { pliven::fillOctave, -12, 0 } } },
        { 160, { { pliven::fillPitchRamp, 0, -12 } } },
        { 162, { { pliven::fillDry, 0, 0 }, { pliven::fillDry, 0, 0 }, { pliven::fillDry, 0, 0 }, { pliven::fillTapeStop, 0, 0 } } },
        { 165, { { pliven::fillReNote, 1, 0 }, { pliven::fillReNote, 1, 0 }, { pliven::fillOctave, -12, 0 }, { pliven::fillReNote, 7, 0 } } },
        { 174, { { pliven::fillFilter, 300, 0.3f } } },
        { 175, { { pliven::fillFilter, 500, 0.75f } } },
        { 176, { { pliven::fillHalfTime, 0, 0 } } },
        { 178, { { pliven::fillGlitch, 0, 0 } } },
        { 180, { { pliven::fillReNote, 0, 0 }, { pliven::fillReNote, 5, 0 }, { pliven::fillChop, 3, 0 }, { pliven::fillChop, 0, 0 },
                 { pliven::fillOctave, 12, 0 }, { pliven::fillStutter, 1, 0 }, { pliven::fillStutter, 0.5f, 1 }, { pliven::fillReverse, 1, 0 } } },
        { 181, { { pliven::fillPitchRamp, 0, 5 }, { pliven::fillGate, 0, 0 }, { pliven::fillStutter, 0.5f, 1 }, { pliven::fillTapeStop, 0, 0 } } },
        { 182, { { pliven::fillOctave, -12, 0 }, { pliven::fillReNote, 2, 0 }, { pliven::fillOctave, 12, 0 }, { pliven::fillChop, 1, 0 } } },
        { 183, { { pliven::fillChop, 0, 0 }, { pliven::fillReNote, 0, 0 }, { pliven::fillStutter, 1, 0 }, { pliven::fillOctave, 12, 0 },
                 { pliven::fillReverse, 1, 0 }, { pliven::fillGate, 1, 0 }, { pliven::fillReNote, 6, 0 } } },
        { 185, { { pliven::fillGlitch, 0, 0 }, { pliven::fillChop, 4, 0 }, { pliven::fillStutter, 0.25f, 2 }, { pliven::fillOctave, 12, 0 },
                 { pliven::fillReverse, 1.5f, 0 }, { pliven::fillReNote, 7, 0 }, { pliven::fillHalfTime, 0, 0 } } },
        { 186, { { pliven::fillReNote, 0, 0 }, { pliven::fillReNote, 1, 0 }, { pliven::fillReNote, 4, 0 }, { pliven::fillReNote, 6, 0 },
                 { pliven::fillReNote, 5, 0 } } },
        { 188, { { pliven::fillChop, 0, 0 }, { pliven::fillStutter, 1, 0 }, { pliven::fillChop, 4, 0 }, { pliven::fillGate, 1, 0 },
                 { pliven::fillStutter, 0.5f, 0 }, { pliven::fillReverse, 1, 0 } } },
    };

    for (const auto& c : cases)
    {
        const auto& fill = entry (c.index).fill;
        SCOPED_TRACE (entry (c.index).name.toStdString());
        // ASSERT on the count keeps the segment loops below within the program's used length. The
        // segments after that must be default, so a stray trailing segment would fail.
        ASSERT_EQ (fill.count, (int) c.segments.size());
        for (size_t i = 0; i < c.segments.size(); ++i)
            EXPECT_EQ (fill.segments[i], c.segments[i]) << "segment " << i;
        for (size_t i = c.segments.size(); i < pliven::maxFillSegments; ++i)
            EXPECT_EQ (fill.segments[i], S {}) << "segment " << i;
    }
}

TEST (FactoryPresets, FillEntriesWriteNoLayerParameter)
{
    for (int i = 153; i <= 188; ++i)
    {
        const auto& preset = entry (i);
        // Variation entries (183 to 188) write fillAll and fillAmount in place of fillLength.
        // Every entry from 153 to 188 writes mode 2, writes no layer parameter, and keeps all four
        // lanes at source 0.
        const bool variation = i >= 183;
        const std::vector<juce::String> ids = variation ? std::vector<juce::String> { "mode", "fillAll", "fillAmount", "fillCycle" }
                                                        : std::vector<juce::String> { "mode", "fillCycle", "fillLength" };
        ASSERT_EQ (preset.params.size(), ids.size()) << preset.name;
        for (size_t p = 0; p < ids.size(); ++p)
            EXPECT_EQ (preset.params[p].first, ids[p]) << preset.name;
        EXPECT_EQ (preset.params[0].second, 2.0f);
        EXPECT_EQ (preset.length, 16);
        EXPECT_EQ (preset.stepsPerBar, 16);
        for (const auto& lane : preset.lanes)
            EXPECT_EQ (lane.source, 0) << preset.name;
    }
}

TEST (FactoryPresets, EntriesOnTheTrackHaveOneBarUnlessNoted)
{
    for (int i = 71; i <= 188; ++i)
    {
        const auto& preset = entry (i);
        const bool twoBars = preset.name == "Hypno Fifths 2 Bar";
        const bool triplets = preset.name == "Triplet Echoes";
        // Among track entries only "Hypno Fifths 2 Bar" spans two bars of 16. "Triplet Echoes" is
        // one bar of 12 at 12 steps per bar.
        EXPECT_EQ (preset.length, twoBars ? 32 : triplets ? 12 : 16) << preset.name;
        EXPECT_EQ (preset.stepsPerBar, triplets ? 12 : 16) << preset.name;
    }
}

TEST (FactoryPresets, ConcurrentFirstCallsShareOneTable)
{
    // The processor's constructor may build it on a host thread while the editor reads it.
    std::array<const std::vector<FactoryPreset>*, 4> seen {};
    std::vector<std::thread> threads;
    // Four threads make their first call at nearly the same time, each recording the address it
    // gets. Every address must equal the one the main thread sees afterwards, so the table is
    // built once and shared.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &pliven::factoryPresets(); });
    for (auto& t : threads)
        t.join();
    for (const auto* table : seen)
        EXPECT_EQ (table, &pliven::factoryPresets());
}

} // namespace factorypresetstest
