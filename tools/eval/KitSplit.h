#pragma once

// The evaluation's kits in two fixed groups: the tuning kits, which a rule may be shaped on, and
// the held-out kits, which no rule is shaped on and which judge whether a rule holds on drums it
// never heard. Both groups hold acoustic and electronic kits; the held-out group holds one General
// MIDI kit. A kit that is not named here (a newer package adding kits) was never tuned on, so it
// counts as held out.

#include <juce_core/juce_core.h>

namespace drumeval
{
inline const juce::StringArray& tuningKits()
{
    static const juce::StringArray names {
        "Audiophob",                // electronic and acoustic one-shots
        "BJA_Pacific",              // acoustic
        "ElectricEmpireKit",        // electronic, synthesised
        "GM Electronic",            // General MIDI, electronic
        "GM Power",                 // General MIDI, acoustic
        "GM Room",                  // General MIDI, acoustic
        "GM Standard",              // General MIDI, acoustic
        "Millo-Drums_v.1",          // acoustic
        "Millo_MultiLayered2",      // acoustic
        "Millo_MultiLayered3",      // acoustic
        "circAfrique v4",           // hand drums
        "rumpf_kit_z01_gm",         // analogue drum machine
    };
    return names;
}

/** The held-out kits as the package holds them today (for the report; any unnamed kit joins them):
    GM TR-808 (General MIDI, drum machine), The Black Pearl 1.0, ColomboAcousticDrumkit and Forzee
    Stereo Drumkit (acoustic), HardElectro1 and VariBreaks (electronic), Gimme A Hand 1.0 (hand
    percussion). */
inline bool isHeldOut (const juce::String& kit)
{
    return ! tuningKits().contains (kit);
}

inline juce::String splitOf (const juce::String& kit)
{
    return isHeldOut (kit) ? "held-out" : "tuning";
}
} // namespace drumeval
