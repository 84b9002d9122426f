/*
 * Builds the parameter layout the value tree state is created from: the global parameters first,
 * then one block of per-layer parameters for each layer, numbered from 1. Small helpers wrap
 * JUCE's float, choice and bool parameter types. Float parameters are described by a FloatSpec and
 * show their values through a value-text function.
 */
#include "PlivenProcessor.h"
#include "ValueTexts.h"

namespace
{
using Text = juce::String (*) (float);
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Range limits, step interval (0 means continuous), skew factor, default in plain units, and the
// function that formats the displayed value.
struct FloatSpec
{
    float min, max, step, skew, def;
    Text text;
};

// Pairs each ID with version hint 1, shared by every parameter in this layout.
juce::ParameterID id (const juce::String& name) { return { name, 1 }; }

void addFloat (Layout& layout, const juce::String& paramId, const juce::String& name, FloatSpec s)
{
    // A skew below 1 gives the low end of the range more of the control's travel, as attack and
    // release do with 0.35.
    juce::NormalisableRange<float> range (s.min, s.max, s.step, s.skew);
    // The function pointer is copied into the lambda, which ignores the maximum-length argument
    // JUCE passes.
    auto text = s.text;
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        id (paramId), name, range, s.def,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [text] (float v, int) { return text (v); })));
}

void addChoice (Layout& layout, const juce::String& paramId, const juce::String& name,
                const juce::StringArray& choices, int def)
{
    // def is an index into choices, and hosts store choice values by index, so reordering entries
    // changes what saved values mean.
    layout.add (std::make_unique<juce::AudioParameterChoice> (id (paramId), name, choices, def));
}

void addBool (Layout& layout, const juce::String& paramId, const juce::String& name, bool def)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (id (paramId), name, def));
}

void addGlobals (Layout& l)
{
    namespace vt = pliven::valueText;
    addChoice (l, "mode", "Page", { "LAYERS", "ROLL", "FILL" }, 0);
    addFloat (l, "mix", "Layers", { 0, 1, 0, 1, 1, vt::percent });
    addFloat (l, "dry", "Track", { 0, 1, 0, 1, 1, vt::percent });
    addFloat (l, "output", "Output", { -24, 6, 0.1f, 1, 0, vt::decibels });
    addFloat (l, "sense", "Hit sensitivity", { 0, 1, 0, 1, 0.6f, vt::percent });
    addFloat (l, "swing", "Swing", { 0, 0.5f, 0, 1, 0, vt::swing });
    addFloat (l, "width", "Width", { 0, 1, 0, 1, 0.6f, vt::percent });
    addChoice (l, "guide", "Guide", { "Auto", "Track", "MIDI in", "Clip", "Sidechain" }, 0);
    addBool (l, "guideHear", "Hear guide clip", true);
    addFloat (l, "guideLevel", "Guide clip level", { -36, 6, 0.1f, 1, -6, vt::decibels });
    addChoice (l, "keyRoot", "Key",
               { "Auto", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0);
    addChoice (l, "scale", "Scale",
               { "Auto", "Minor", "Major", "Dorian", "Phrygian", "Harm. minor", "Penta minor" }, 0);
    addFloat (l, "roll", "Roll", { 0, 1, 0, 1, 0.5f, vt::percent });
    addChoice (l, "rollStyle", "Roll style", { "Tight", "Swing", "Hypnotic" }, 0);
    addFloat (l, "rollTone", "Ghost tone", { 0, 1, 0, 1, 0.45f, vt::percent });
    addFloat (l, "rollPitch", "Ghost pitch", { -12, 12, 1, 1, 0, vt::semitones });
    addFloat (l, "rollDecay", "Ghost decay", { 0, 1, 0, 1, 0.5f, vt::percent });
    addFloat (l, "humanize", "Humanize", { 0, 1, 0, 1, 0.3f, vt::percent });
    addFloat (l, "fillAmount", "Fill amount", { 0, 1, 0, 1, 1, vt::percent });
    // Default index 3 is "8 bars".
    addChoice (l, "fillCycle", "Every", { "1 bar", "2 bars", "4 bars", "8 bars", "16 bars" }, 3);
    // Default index 2 is "1 bar".
    addChoice (l, "fillLength", "Fill length", { "1 beat", "2 beats", "1 bar", "2 bars", "4 bars" }, 2);
    addBool (l, "fillAll", "Whole loop", false);
    // Variation is an integer from 1 to 999, default 1.
    l.add (std::make_unique<juce::AudioParameterInt> (id ("seed"), "Variation", 1, 999, 1));
}

void addLayer (Layout& l, int n)
{
    namespace vt = pliven::valueText;
    // IDs are "l", the layer number and a key, so layer 2's level is "l2level", shown as "L2
    // Level"; fillParameterTables builds the same IDs to find the raw values.
    const auto pid = [n] (const char* key) { return "l" + juce::String (n) + key; };
    const auto name = [n] (const char* text) { return "L" + juce::String (n) + " " + text; };

    // Only layer 1 starts switched on.
    addBool (l, pid ("on"), name ("On"), n == 1);
    // A skew of 2.2 gives the top of the -60 to +12 dB range more travel; the default is -6 dB.
    addFloat (l, pid ("level"), name ("Level"), { -60, 12, 0.1f, 2.2f, -6, vt::decibels });
    addFloat (l, pid ("pan"), name ("Pan"), { -1, 1, 0.01f, 1, 0, vt::pan });
    addFloat (l, pid ("pitch"), name ("Pitch"), { -24, 24, 1, 1, 0, vt::semitones });
    addFloat (l, pid ("fine"), name ("Fine"), { -100, 100, 1, 1, 0, vt::cents });
    addFloat (l, pid ("attack"), name ("Attack"), { 0.5f, 500, 0.1f, 0.35f, 2, vt::milliseconds });
    addFloat (l, pid ("release"), name ("Release"), { 2, 2000, 1, 0.35f, 40, vt::milliseconds });
    // Length never goes below 5%.
    addFloat (l, pid ("length"), name ("Length"), { 0.05f, 1, 0, 1, 1, vt::percent });
    addFloat (l, pid ("tone"), name ("Tone"), { -1, 1, 0.01f, 1, 0, vt::tone });
    addFloat (l, pid ("start"), name ("Start"), { 0, 1, 0, 1, 0, vt::percent });
    addFloat (l, pid ("tune"), name ("Tune"), { 0, 1, 0, 1, 0.5f, vt::percent });
    addFloat (l, pid ("formant"), name ("Formant"), { -12, 12, 0.1f, 1, 0, vt::formant });
    addFloat (l, pid ("glide"), name ("Glide"), { 0, 500, 0.1f, 0.4f, 0, vt::milliseconds });
    // Default index 1 is "Guide".
    addChoice (l, pid ("trig"), name ("Rhythm from"),
               { "Free", "Guide", "Pattern", "Pattern on hits", "Pattern in gaps" }, 1);
    addBool (l, pid ("notes"), name ("Follow notes"), false);
    addChoice (l, pid ("play"), name ("Play"), { "Auto", "Gate", "Chop", "Hit" }, 0);
    addChoice (l, pid ("warp"), name ("Warp"), { "Auto", "Repitch", "Beats", "Tones", "Complex", "Slice" }, 0);
    addChoice (l, pid ("order"), name ("Chop order"), { "In order", "Song position", "By note", "Random" }, 0);
    addChoice (l, pid ("band"), name ("Hits"), { "Any", "Low (kick)", "Mid (snare)", "High (hat)" }, 0);
    addBool (l, pid ("fold"), name ("Nearest octave"), false);
    addBool (l, pid ("reverse"), name ("Reverse"), false);
    addBool (l, pid ("key"), name ("Key match"), false);
}
} // namespace

// The constructor calls this once while it builds the value tree state.
juce::AudioProcessorValueTreeState::ParameterLayout PlivenProcessor::parameterLayout()
{
    Layout layout;
    addGlobals (layout);
    // The number of layer blocks comes from numLayerParamBlocks, counting from 1 to match the "l1"
    // prefix.
    for (int n = 1; n <= pliven::paramIds::numLayerParamBlocks; ++n)
        addLayer (layout, n);
    return layout;
}
