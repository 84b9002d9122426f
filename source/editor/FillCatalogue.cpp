/*
 * Lists the fill choices the editor offers, each an operation with two parameters and a display
 * name, and maps a stored fill segment back to a name. A segment takes the name of the first
 * catalogue entry whose operation and both parameters match it, so the catalogue's values decide
 * what the editor shows for each step.
 */
#include "FillCatalogue.h"

#include "FillTables.h"

#include <cmath>

const std::vector<FillChoice>& fillCatalogue()
{
    using namespace pliven;
    // Built once on first use as a function-local static and returned by reference. Within one
    // operation the a and b values tell the variants apart: fillStutter with a 1 is "Stutter 1/16"
    // with b 0 and "Stutter 1/16 rising" with b 1.
    static const std::vector<FillChoice> catalogue {
        { fillDry, 0.0f, 0.0f, "Dry (untouched)" },
        { fillStutter, 4.0f, 0.0f, "Stutter 1/4" },
        { fillStutter, 2.0f, 0.0f, "Stutter 1/8" },
        { fillStutter, 1.0f, 0.0f, "Stutter 1/16" },
        { fillStutter, 0.5f, 0.0f, "Stutter 1/32" },
        { fillStutter, 1.0f, 1.0f, "Stutter 1/16 rising" },
        { fillStutter, 0.5f, 2.0f, "Stutter 1/32 rising fast" },
        { fillStutter, 1.0f, -1.0f, "Stutter 1/16 falling" },
        { fillReverse, 1.0f, 0.0f, "Rewind" },
        { fillReverse, 1.5f, 0.0f, "Rewind fast" },
        { fillPitchRamp, 0.0f, 12.0f, "Pitch rise +12" },
        { fillPitchRamp, 0.0f, -12.0f, "Pitch dive -12" },
        { fillPitchRamp, 0.0f, 5.0f, "Pitch rise +5" },
        { fillPitchRamp, 0.0f, -7.0f, "Pitch dive -7" },
        { fillOctave, 12.0f, 0.0f, "Octave +12" },
        { fillOctave, -12.0f, 0.0f, "Octave -12" },
        { fillOctave, 7.0f, 0.0f, "Fifth +7" },
        { fillOctave, -5.0f, 0.0f, "Fourth down -5" },
        { fillReNote, 0.0f, 0.0f, "Re-note: climb" },
        { fillReNote, 1.0f, 0.0f, "Re-note: steps" },
        { fillReNote, 2.0f, 0.0f, "Re-note: octave answer" },
        { fillReNote, 3.0f, 0.0f, "Re-note: fall" },
        { fillReNote, 4.0f, 0.0f, "Re-note: arp up" },
        { fillReNote, 5.0f, 0.0f, "Re-note: drop" },
        { fillReNote, 6.0f, 0.0f, "Re-note: answer" },
        { fillReNote, 7.0f, 0.0f, "Re-note: sub answer" },
        { fillChop, 0.0f, 0.0f, "Chop: repeat halves" },
        { fillChop, 1.0f, 0.0f, "Chop: doubles" },
        { fillChop, 2.0f, 0.0f, "Chop: backwards" },
        { fillChop, 3.0f, 0.0f, "Chop: ping" },
        { fillChop, 4.0f, 0.0f, "Chop: scatter" },
        { fillChop, 5.0f, 0.0f, "Chop: hold" },
        { fillTapeStop, 0.0f, 0.0f, "Tape stop" },
        { fillHalfTime, 0.0f, 0.0f, "Half time" },
        { fillGate, 0.0f, 0.0f, "Gate 1/16" },
        { fillGate, 1.0f, 0.0f, "Gate broken" },
        { fillGate, 2.0f, 0.0f, "Gate dotted" },
        { fillGate, 3.0f, 0.0f, "Gate half" },
        { fillFilter, 300.0f, 0.3f, "Filter close" },
        { fillFilter, 500.0f, 0.75f, "Filter resonant dive" },
        { fillGlitch, 0.0f, 0.0f, "Glitch" },
    };
    return catalogue;
}

bool fillChoiceMatches (const FillChoice& choice, const pliven::FillSegment& segment)
{
    // Parameters compare within 0.001 rather than exactly, so 1.0005 matches an entry's 1 while
    // 1.002 does not.
    return choice.op == segment.op && std::abs (choice.a - segment.a) < 0.001f && std::abs (choice.b - segment.b) < 0.001f;
}

juce::String fillStepName (const pliven::FillSegment& segment)
{
    // A linear scan of the whole catalogue on each call.
    for (const auto& choice : fillCatalogue())
        if (fillChoiceMatches (choice, segment))
            return choice.name;
    // A segment that matches no entry still gets its operation's own name from fillOpName.
    return pliven::fillOpName (segment.op);
}
