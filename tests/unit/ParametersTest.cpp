// The 111 parameters: IDs, names, ranges, defaults and value texts, and the plain-number
// snapshot the engine renders each block with.

#include "PlivenProcessor.h"
#include "ScopedConfigHome.h"
#include "ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace parameterstest
{

namespace
{
float defaultOf (const juce::AudioProcessorParameter& p) { return p.getDefaultValue(); }

// Each test builds its own processor, and the two members below stay alive for the whole test, so
// a processor built in it has a configuration home and an initialised JUCE GUI environment.
class ParametersTest : public ::testing::Test
{
protected:
    std::unique_ptr<PlivenProcessor> make (bool instrument)
    {
        // The second argument is 1 for the instrument build and 0 for the effect build;
        // InstrumentSnapshotKeepsTheTrackAtFullWhateverDryHolds builds one of each and compares
        // them.
        return std::unique_ptr<PlivenProcessor> (new PlivenProcessor (1, instrument ? 1 : 0));
    }

    static juce::RangedAudioParameter& param (PlivenProcessor& p, const juce::String& id)
    {
        auto* found = p.parameters.getParameter (id);
        // Throws instead of returning null, so a misspelt ID in a spec table fails the test with
        // that ID in the message rather than dereferencing null.
        if (found == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *found;
    }

    static juce::String textOf (PlivenProcessor& p, const juce::String& id, float plain)
    {
        auto& prm = param (p, id);
        // Maps the plain value to 0..1 through the parameter's own range, including its skew and
        // step, then asks for text of at most 64 characters, so one check covers the range and the
        // formatter together.
        return prm.getText (prm.convertTo0to1 (plain), 64);
    }

    // Declared before gui, so it is constructed first and destroyed last.
    pliventest::ScopedConfigHome config;
    juce::ScopedJuceInitialiser_GUI gui;
};

//==============================================================================
struct FloatSpec
{
    const char* id;
    const char* name;
    // Plain units: min and max are the range ends, step is the snapping interval (0 means
    // continuous), skew is the JUCE range skew (1 means linear), and def is the plain default.
    float min, max, step, skew, def;
};

// Holds the globals plus the layer 3 rows only; the float test derives layers 1, 2 and 4 from the
// l3 rows by swapping the digit.
const FloatSpec floatSpecs[] {
    { "mix", "Layers", 0, 1, 0, 1, 1 },
    { "dry", "Track", 0, 1, 0, 1, 1 },
    { "output", "Output", -24, 6, 0.1f, 1, 0 },
    { "sense", "Hit sensitivity", 0, 1, 0, 1, 0.6f },
    { "swing", "Swing", 0, 0.5f, 0, 1, 0 },
    { "width", "Width", 0, 1, 0, 1, 0.6f },
    { "guideLevel", "Guide clip level", -36, 6, 0.1f, 1, -6 },
    { "roll", "Roll", 0, 1, 0, 1, 0.5f },
    { "rollTone", "Ghost tone", 0, 1, 0, 1, 0.45f },
    { "rollPitch", "Ghost pitch", -12, 12, 1, 1, 0 },
    { "rollDecay", "Ghost decay", 0, 1, 0, 1, 0.5f },
    { "humanize", "Humanize", 0, 1, 0, 1, 0.3f },
    { "fillAmount", "Fill amount", 0, 1, 0, 1, 1 },
    { "l3level", "L3 Level", -60, 12, 0.1f, 2.2f, -6 },
    { "l3pan", "L3 Pan", -1, 1, 0.01f, 1, 0 },
    { "l3pitch", "L3 Pitch", -24, 24, 1, 1, 0 },
    { "l3fine", "L3 Fine", -100, 100, 1, 1, 0 },
    { "l3attack", "L3 Attack", 0.5f, 500, 0.1f, 0.35f, 2 },
    { "l3release", "L3 Release", 2, 2000, 1, 0.35f, 40 },
    { "l3length", "L3 Length", 0.05f, 1, 0, 1, 1 },
    { "l3tone", "L3 Tone", -1, 1, 0.01f, 1, 0 },
    { "l3start", "L3 Start", 0, 1, 0, 1, 0 },
    { "l3tune", "L3 Tune", 0, 1, 0, 1, 0.5f },
    { "l3formant", "L3 Formant", -12, 12, 0.1f, 1, 0 },
    { "l3glide", "L3 Glide", 0, 500, 0.1f, 0.4f, 0 },
};

struct ChoiceSpec
{
    const char* id;
    const char* name;
    juce::StringArray choices;
    // Index into choices of the default item, not a plain value.
    int def;
};

// Only the globals and layer 4 appear here; l1 to l3 trig, play, warp, order and band are not
// checked against item lists.
const ChoiceSpec choiceSpecs[] {
    { "mode", "Page", { "LAYERS", "ROLL", "FILL" }, 0 },
    { "guide", "Guide", { "Auto", "Track", "MIDI in", "Clip", "Sidechain" }, 0 },
    { "keyRoot", "Key", { "Auto", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0 },
    { "scale", "Scale", { "Auto", "Minor", "Major", "Dorian", "Phrygian", "Harm. minor", "Penta minor" }, 0 },
    { "rollStyle", "Roll style", { "Tight", "Swing", "Hypnotic" }, 0 },
    { "fillCycle", "Every", { "1 bar", "2 bars", "4 bars", "8 bars", "16 bars" }, 3 },
    { "fillLength", "Fill length", { "1 beat", "2 beats", "1 bar", "2 bars", "4 bars" }, 2 },
    { "l4trig", "L4 Rhythm from", { "Free", "Guide", "Pattern", "Pattern on hits", "Pattern in gaps" }, 1 },
    { "l4play", "L4 Play", { "Auto", "Gate", "Chop", "Hit" }, 0 },
    { "l4warp", "L4 Warp", { "Auto", "Repitch", "Beats", "Tones", "Complex", "Slice" }, 0 },
    { "l4order", "L4 Chop order", { "In order", "Song position", "By note", "Random" }, 0 },
    { "l4band", "L4 Hits", { "Any", "Low (kick)", "Mid (snare)", "High (hat)" }, 0 },
};

struct BoolSpec
{
    const char* id;
    const char* name;
    bool def;
};

const BoolSpec boolSpecs[] {
    { "guideHear", "Hear guide clip", true }, { "fillAll", "Whole loop", false },
    { "l1on", "L1 On", true }, { "l2on", "L2 On", false }, { "l3on", "L3 On", false }, { "l4on", "L4 On", false },
    { "l2notes", "L2 Follow notes", false }, { "l2fold", "L2 Nearest octave", false },
    { "l2reverse", "L2 Reverse", false }, { "l2key", "L2 Key match", false },
};

TEST_F (ParametersTest, LayoutHoldsExactly111VersionOneParametersFromModeToL4Key)
{
    auto p = make (false);
    const auto& all = p->getParameters();
    // ASSERT stops the test before expected is indexed if the count is off; 111 is 23 globals plus
    // 4 layers of 22 keys each.
    ASSERT_EQ (all.size(), 111);

    const char* keys[] { "on", "level", "pan", "pitch", "fine", "attack", "release", "length", "tone", "start", "tune",
                         "formant", "glide", "trig", "notes", "play", "warp", "order", "band", "fold", "reverse", "key" };
    const char* globals[] { "mode", "mix", "dry", "output", "sense", "swing", "width", "guide", "guideHear", "guideLevel",
                            "keyRoot", "scale", "roll", "rollStyle", "rollTone", "rollPitch", "rollDecay", "humanize",
                            "fillAmount", "fillCycle", "fillLength", "fillAll", "seed" };
    // The count 23 must match the length of globals, or expected silently loses or misreads
    // entries.
    juce::StringArray expected (globals, 23);
    // Layer IDs go layer by layer, "l" + number + key, so index 23 is "l1on", index 45 is "l2on"
    // and index 110 is "l4key".
    for (int n = 1; n <= 4; ++n)
        for (const auto* key : keys)
            expected.add ("l" + juce::String (n) + key);

    for (int i = 0; i < all.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (withId, nullptr) << i;
        EXPECT_EQ (withId->getParameterID(), expected[i]) << "parameter " << i;
        // Every parameter carries version hint 1.
        EXPECT_EQ (withId->getVersionHint(), 1) << expected[i];
        EXPECT_TRUE (withId->isAutomatable()) << expected[i];
    }
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (all.getFirst())->getParameterID(), "mode");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (all.getLast())->getParameterID(), "l4key");
}

TEST_F (ParametersTest, FloatParametersHaveTheirRangesStepsSkewsAndDefaults)
{
    auto p = make (false);
    for (const auto& s : floatSpecs)
    {
        SCOPED_TRACE (s.id);
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (&param (*p, s.id));
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->getName (64), s.name);
        const auto& r = f->getNormalisableRange();
        EXPECT_FLOAT_EQ (r.start, s.min);
        EXPECT_FLOAT_EQ (r.end, s.max);
        EXPECT_FLOAT_EQ (r.interval, s.step);
        EXPECT_FLOAT_EQ (r.skew, s.skew);
        // NEAR rather than exact because the default makes a round trip through 0..1; on skewed
        // ranges such as l3attack (skew 0.35, default 2 ms) that trip does not return the exact
        // float.
        EXPECT_NEAR (f->convertFrom0to1 (defaultOf (*f)), s.def, 1e-4f);
    }
    // Every layer has the same ranges as layer 3.
    for (int n : { 1, 2, 4 })
        for (const auto& s : floatSpecs)
            if (juce::String (s.id).startsWith ("l3"))
            {
                // substring (2) drops "l3", so "l3attack" becomes "l1attack", and the name "L3
                // Attack" becomes "L1 Attack"; the other layers are compared on skew, step and
                // name, not on start, end or default.
                const auto id = "l" + juce::String (n) + juce::String (s.id).substring (2);
                auto& other = param (*p, id);
                EXPECT_FLOAT_EQ (other.getNormalisableRange().skew, s.skew) << id;
                EXPECT_FLOAT_EQ (other.getNormalisableRange().interval, s.step) << id;
                EXPECT_EQ (other.getName (64), "L" + juce::String (n) + juce::String (s.name).substring (2)) << id;
            }
}

TEST_F (ParametersTest, ChoiceBoolAndIntParametersHaveTheirItemsAndDefaults)
{
    auto p = make (false);
    for (const auto& s : choiceSpecs)
    {
        SCOPED_TRACE (s.id);
        auto* c = dynamic_cast<juce::AudioParameterChoice*> (&param (*p, s.id));
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getName (64), s.name);
        EXPECT_EQ (c->choices, s.choices);
        // The default index comes from converting the normalised default to plain and rounding,
        // which gives 3 for fillCycle and 1 for l4trig.
        EXPECT_EQ (juce::roundToInt (c->convertFrom0to1 (defaultOf (*c))), s.def);
        // The cast reaches the base class getText, which takes a normalised value, so the default
        // item's text is expected, for example "8 bars" for fillCycle.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (*c).getText (defaultOf (*c), 64), s.choices[s.def]);
    }
    for (const auto& s : boolSpecs)
    {
        SCOPED_TRACE (s.id);
        auto* b = dynamic_cast<juce::AudioParameterBool*> (&param (*p, s.id));
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (b->getName (64), s.name);
        // A bool's normalised default is 0 or 1, so above 0.5 reads as true.
        EXPECT_EQ (defaultOf (*b) > 0.5f, s.def);
    }
    auto* seed = dynamic_cast<juce::AudioParameterInt*> (&param (*p, "seed"));
    ASSERT_NE (seed, nullptr);
    EXPECT_EQ (seed->getName (64), "Variation");
    EXPECT_EQ (seed->getRange().getStart(), 1);
    EXPECT_EQ (seed->getRange().getEnd(), 999);
    // The seed default is 1, the bottom of its 1..999 range.
    EXPECT_EQ (juce::roundToInt (seed->convertFrom0to1 (defaultOf (*seed))), 1);
}

//==============================================================================
struct TextCase
{
    // Formatter that takes a plain value and returns its display text.
    juce::String (*format) (float);
    float value;
    const char* text;
};

TEST (ValueTexts, FollowTheirRulesIncludingHalvesToEven)
{
    namespace vt = pliven::valueText;
    // Percent rounds halves to even: 0.125 gives 12.5 and "12", 0.135 gives 13.5 and "14". Swing
    // maps 0..0.5 onto 50%..75%, so 0.25 gives 62.5 and "62", and 0.15 gives 57.5 and "58".
    // Decibels read "-inf" at -60 and -59.9 but show -59.8. Pan 0.004 shows "C" because it rounds
    // to 0 of 100.
    const TextCase cases[] {
        { vt::percent, 0.6f, "60%" }, { vt::percent, 0.0f, "0%" }, { vt::percent, 1.0f, "100%" },
        { vt::percent, 0.125f, "12%" }, { vt::percent, 0.135f, "14%" },
        { vt::swing, 0.0f, "50%" }, { vt::swing, 0.5f, "75%" }, { vt::swing, 0.25f, "62%" }, { vt::swing, 0.15f, "58%" },
        { vt::decibels, -6.0f, "-6.0 dB" }, { vt::decibels, -60.0f, "-inf" }, { vt::decibels, -59.9f, "-inf" },
        { vt::decibels, -59.8f, "-59.8 dB" }, { vt::decibels, 0.0f, "0.0 dB" }, { vt::decibels, 12.0f, "12.0 dB" },
        { vt::semitones, 3.0f, "+3 st" }, { vt::semitones, 0.0f, "0 st" }, { vt::semitones, -12.0f, "-12 st" },
        { vt::cents, -5.0f, "-5 ct" }, { vt::cents, 0.0f, "0 ct" }, { vt::cents, 100.0f, "+100 ct" },
        { vt::milliseconds, 2.0f, "2.0 ms" }, { vt::milliseconds, 40.0f, "40 ms" }, { vt::milliseconds, 9.9f, "9.9 ms" },
        { vt::milliseconds, 12.4f, "12 ms" }, { vt::milliseconds, 10.0f, "10 ms" }, { vt::milliseconds, 12.5f, "12 ms" },
        { vt::milliseconds, 0.5f, "0.5 ms" }, { vt::milliseconds, 2000.0f, "2000 ms" },
        { vt::pan, 0.004f, "C" }, { vt::pan, 0.0f, "C" }, { vt::pan, -0.35f, "35 L" }, { vt::pan, 1.0f, "100 R" },
        { vt::pan, -1.0f, "100 L" },
        { vt::tone, 0.0f, "flat" }, { vt::tone, -0.2f, "LP 20" }, { vt::tone, 0.5f, "HP 50" },
        { vt::formant, -3.0f, "-3.0 st" }, { vt::formant, 0.0f, "0.0 st" }, { vt::formant, 1.5f, "+1.5 st" },
        { vt::formant, 12.0f, "+12.0 st" },
    };
    // Milliseconds keep one decimal below 10 (9.9 gives "9.9 ms") and show whole numbers from 10
    // up, with 12.5 rounding to even as "12 ms". Semitones, cents and formant carry a "+" only on
    // positive values, and zero has no sign.
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.text) << "value " << c.value;
}

TEST_F (ParametersTest, ParametersShowTheirValueTexts)
{
    auto p = make (false);
    const struct
    {
        const char* id;
        float plain;
        const char* text;
    } cases[] {
        { "l1pan", 0.0f, "C" }, { "l1pan", -0.35f, "35 L" }, { "l2tone", 0.0f, "flat" }, { "l2tone", -0.2f, "LP 20" },
        { "l3attack", 9.9f, "9.9 ms" }, { "l3attack", 12.4f, "12 ms" }, { "swing", 0.25f, "62%" },
        { "l4formant", -3.0f, "-3.0 st" }, { "l4formant", 0.0f, "0.0 st" }, { "l1level", -6.0f, "-6.0 dB" },
        { "l1level", -60.0f, "-inf" }, { "output", -24.0f, "-24.0 dB" }, { "rollPitch", 3.0f, "+3 st" },
        { "l2fine", -5.0f, "-5 ct" }, { "mix", 0.6f, "60%" }, { "l1release", 40.0f, "40 ms" },
        { "fillCycle", 3.0f, "8 bars" }, { "keyRoot", 12.0f, "B" }, { "guideHear", 0.0f, "Off" }, { "seed", 999.0f, "999" },
    };
    // The same formatters are reached through the parameters: fillCycle at plain 3 shows "8 bars",
    // keyRoot at 12 shows "B", guideHear at 0 shows "Off".
    for (const auto& c : cases)
        EXPECT_EQ (textOf (*p, c.id, c.plain), c.text) << c.id << " at " << c.plain;
}

//==============================================================================
TEST_F (ParametersTest, SnapshotOfAFreshInstanceHoldsTheDefaults)
{
    auto p = make (false);
    // The start preset may move parameters; put the defaults back first.
    for (auto* prm : p->getParameters())
        prm->setValueNotifyingHost (prm->getDefaultValue());

    pliven::ParamSnapshot s;
    // Fills s with engine-ready numbers converted from the parameters' plain values.
    p->takeParamSnapshot (s);
    EXPECT_EQ (s.mode, 0);
    EXPECT_FLOAT_EQ (s.mix, 1.0f);
    EXPECT_FLOAT_EQ (s.dry, 1.0f);
    EXPECT_FLOAT_EQ (s.sense, 0.6f);
    // keyRoot at its default item "Auto" becomes key -1.
    EXPECT_EQ (s.key, -1);
    // fillCycle default item 3 becomes 8, and fillLength default item 2 becomes 4.0.
    EXPECT_EQ (s.fillCycle, 8);
    EXPECT_FLOAT_EQ (s.fillLength, 4.0f);
    EXPECT_EQ (s.seed, 1);
    EXPECT_TRUE (s.guideHear);
    EXPECT_TRUE (s.layers[0].on);
    EXPECT_FALSE (s.layers[1].on);
    EXPECT_FALSE (s.layers[3].on);
    // l1level defaults to -6 dB, which as linear gain is 10^(-6/20), about 0.501187.
    EXPECT_NEAR (s.layers[0].gain, 0.501187f, 1e-4f);
    // The 2 ms attack and 40 ms release defaults arrive in seconds.
    EXPECT_NEAR (s.layers[2].attack, 0.002f, 1e-6f);
    EXPECT_NEAR (s.layers[2].release, 0.04f, 1e-6f);
    // The l2trig default is item 1, "Guide", the same default l4trig has in choiceSpecs.
    EXPECT_EQ (s.layers[1].trig, 1);
    EXPECT_FALSE (s.layers[1].fold);
}

TEST_F (ParametersTest, SnapshotConvertsLevelsKeysAndFillChoices)
{
    auto p = make (false);
    // s is reused; each takeParamSnapshot overwrites every field this test checks.
    pliven::ParamSnapshot s;

    p->setParamValue ("l1level", -60.0f);
    p->setParamValue ("l2level", -59.8f);
    p->setParamValue ("l3level", 12.0f);
    p->setParamValue ("l4level", 0.0f);
    p->takeParamSnapshot (s);
    // -60 dB is the silence end and gives exactly 0, matching its "-inf" text, while -59.8 dB
    // gives 10^(-2.99), about 0.001023; 12 dB gives 3.98107 and 0 dB gives 1.
    EXPECT_EQ (s.layers[0].gain, 0.0f);
    EXPECT_NEAR (s.layers[1].gain, 0.001023f, 2e-6f);
    EXPECT_NEAR (s.layers[2].gain, 3.98107f, 1e-4f);
    EXPECT_NEAR (s.layers[3].gain, 1.0f, 1e-6f);

    // keyRoot item 0 ("Auto") becomes -1, and item n becomes n - 1, so 1 ("C") gives 0 and 12
    // ("B") gives 11.
    const std::pair<float, int> keys[] { { 0.0f, -1 }, { 1.0f, 0 }, { 2.0f, 1 }, { 12.0f, 11 } };
    for (const auto& [choice, key] : keys)
    {
        p->setParamValue ("keyRoot", choice);
        p->takeParamSnapshot (s);
        EXPECT_EQ (s.key, key) << "keyRoot choice " << choice;
    }

    // Item i becomes 2^i for both fill choices, so item 3 gives 8 and item 4 gives 16.
    const int powers[] { 1, 2, 4, 8, 16 };
    for (int i = 0; i < 5; ++i)
    {
        p->setParamValue ("fillCycle", (float) i);
        p->setParamValue ("fillLength", (float) i);
        p->takeParamSnapshot (s);
        EXPECT_EQ (s.fillCycle, powers[i]) << "fillCycle choice " << i;
        EXPECT_FLOAT_EQ (s.fillLength, (float) powers[i]) << "fillLength choice " << i;
    }
}

TEST_F (ParametersTest, SnapshotCombinesPitchAndFineAndConvertsTimes)
{
    auto p = make (false);
    p->setParamValue ("l2pitch", 3.0f);
    p->setParamValue ("l2fine", -50.0f);
    p->setParamValue ("l2attack", 9.9f);
    p->setParamValue ("l2release", 500.0f);
    p->setParamValue ("l2glide", 250.0f);
    p->setParamValue ("l2pan", -0.35f);
    p->setParamValue ("l2play", 2.0f);
    p->setParamValue ("l2reverse", 1.0f);
    p->setParamValue ("mode", 2.0f);
    p->setParamValue ("seed", 777.0f);

    pliven::ParamSnapshot s;
    p->takeParamSnapshot (s);
    // Pitch is semitones plus cents over 100: 3 + (-50) / 100 = 2.5.
    EXPECT_NEAR (s.layers[1].pitch, 2.5f, 1e-5f);
    // Times arrive in seconds: 9.9 ms gives 0.0099, 500 ms gives 0.5, and a 250 ms glide gives
    // 0.25.
    EXPECT_NEAR (s.layers[1].attack, 0.0099f, 1e-6f);
    EXPECT_NEAR (s.layers[1].release, 0.5f, 1e-6f);
    EXPECT_NEAR (s.layers[1].glide, 0.25f, 1e-5f);
    EXPECT_NEAR (s.layers[1].pan, -0.35f, 1e-6f);
    // Choice indexes and the mode index pass through unchanged.
    EXPECT_EQ (s.layers[1].play, 2);
    EXPECT_TRUE (s.layers[1].reverse);
    EXPECT_EQ (s.mode, 2);
    EXPECT_EQ (s.seed, 777);
}

TEST_F (ParametersTest, GuideClipSlotPlaysFreeAndGatedAtTheGuideClipLevelWhileHeard)
{
    auto p = make (false);
    p->setParamValue ("guideLevel", -20.0f);
    p->setParamValue ("guideHear", 1.0f);
    p->setParamValue ("l1pitch", 7.0f);

    pliven::ParamSnapshot s;
    p->takeParamSnapshot (s);
    // layers[4] is a fifth slot after l1..l4, filled from the guide clip settings rather than from
    // a layer's parameters.
    const auto& clip = s.layers[4];
    EXPECT_TRUE (clip.on);
    EXPECT_EQ (clip.trig, 0);
    EXPECT_EQ (clip.play, 1);
    // The guideLevel of -20 dB becomes 10^(-1) = 0.1.
    EXPECT_NEAR (clip.gain, 0.1f, 1e-5f);
    // Stays 0 although l1pitch was set to 7, so the clip slot does not take layer 1's pitch.
    EXPECT_FLOAT_EQ (clip.pitch, 0.0f);
    EXPECT_FLOAT_EQ (clip.release, 0.02f);
    EXPECT_FLOAT_EQ (clip.attack, 0.002f);
    EXPECT_TRUE (clip.fold);

    p->setParamValue ("guideHear", 0.0f);
    p->takeParamSnapshot (s);
    // Switching guideHear off turns the clip slot off in the next snapshot.
    EXPECT_FALSE (s.layers[4].on);
    EXPECT_FALSE (s.guideHear);
}

TEST_F (ParametersTest, InstrumentSnapshotKeepsTheTrackAtFullWhateverDryHolds)
{
    auto instrument = make (true);
    auto effect = make (false);
    for (auto* p : { instrument.get(), effect.get() })
        p->setParamValue ("dry", 0.3f);

    pliven::ParamSnapshot s;
    instrument->takeParamSnapshot (s);
    // The instrument build reports dry as 1 whatever was set, while the effect build passes the
    // 0.3 through.
    EXPECT_EQ (s.dry, 1.0f);
    effect->takeParamSnapshot (s);
    EXPECT_NEAR (s.dry, 0.3f, 1e-6f);
}

TEST_F (ParametersTest, UnknownIdsReadAsZeroAndAreIgnoredWhenSet)
{
    auto p = make (false);
    // An unknown ID reads as 0 and a write to it is ignored without throwing.
    EXPECT_EQ (p->getParamValue ("nosuch"), 0.0f);
    EXPECT_NO_THROW (p->setParamValue ("nosuch", 5.0f));
    p->setParamValue ("l1pitch", 100.0f); // out of range: clamped to the range
    // 100 is clamped to the +24 end of l1pitch's range, and -100 to the -24 end.
    EXPECT_EQ (p->getParamValue ("l1pitch"), 24.0f);
    p->setParamValue ("l1pitch", -100.0f);
    EXPECT_EQ (p->getParamValue ("l1pitch"), -24.0f);
}

// A NaN handed to setParamValue must not reach the raw value the audio thread reads.
TEST_F (ParametersTest, NonFiniteValuesLeaveTheParameterFinite)
{
    auto p = make (false);
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        // Setting a finite 3 first means each non-finite write starts from a known finite value.
        p->setParamValue ("l1pitch", 3.0f);
        p->setParamValue ("l1pitch", bad);
        EXPECT_TRUE (std::isfinite (p->getParamValue ("l1pitch"))) << bad;
    }
}
// A host may write NaN through the normalised interface (infinity the framework clamps to the
// range); the engine must then see the parameter's default.
TEST_F (ParametersTest, NaNWrittenThroughTheNormalisedInterfaceReachesTheSnapshotAsTheDefault)
{
    auto p = make (false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // setValueNotifyingHost takes a normalised value, so this NaN skips setParamValue, the route
    // the previous test covers.
    p->parameters.getParameter ("l2level")->setValueNotifyingHost (nan);
    p->parameters.getParameter ("swing")->setValueNotifyingHost (nan);
    pliven::ParamSnapshot s;
    p->takeParamSnapshot (s);
    // The NaN parameters read as their defaults: l2level's -6 dB gives gain 0.501187, and swing
    // gives 0.
    EXPECT_NEAR (s.layers[1].gain, 0.501187f, 1e-4f);
    EXPECT_EQ (s.swing, 0.0f);
}
} // namespace

} // namespace parameterstest
