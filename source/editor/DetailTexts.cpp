/*
 * Builds the LOOP, SLICES and ROOT chip and menu texts for one layer from its source, loop length,
 * slice mode and root. When the layer has no sample, each chip falls back to a dash or an "AUTO"
 * text, so every function can be called for an empty slot.
 */
#include "DetailTexts.h"

#include "EditorText.h"
#include "SampleData.h"

#include <algorithm>
#include <cmath>

namespace detailTexts
{
namespace
{
bool isSample (const pliven::LayerSlot& layer)
{
    return layer.source == pliven::sourceSample && layer.sample != nullptr;
}

/** Bars as a musician writes them: 0.25 and 0.50 below one bar, 2 or 1.5 from one bar. */
juce::String detectedBars (double bars)
{
    if (bars < 1.0)
        return juce::String (bars, 2);
    // Below one bar two decimals stay, so 0.5 shows "0.50"; from one bar, trailing zeros and then
    // a bare point are cut, so 1.5 gives "1.500" then "1.5", and 2 gives "2.000", "2.", "2".
    return juce::String (bars, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}
} // namespace

juce::String sliceModeName (int mode)
{
    static const char* const names[] = { "TRANSIENT", "1/4", "1/8", "1/16", "1/32", "MANUAL", "NONE" };
    // Clamping maps -3 to "TRANSIENT" and 9 to "NONE", so the array is never indexed outside its
    // seven names.
    return names[std::clamp (mode, 0, 6)];
}

juce::String loopChip (const pliven::LayerSlot& layer)
{
    if (! isSample (layer))
        return "LOOP  AUTO";
    const double bars = layer.bars;
    // A positive length is a set one: under a bar it counts quarter-bar beats, so 0.5 gives "2
    // BEAT"; from one bar it rounds to whole bars, so 2.4 gives "2 BAR".
    if (bars > 0.0 && bars < 1.0)
        return "LOOP  " + juce::String (juce::roundToInt (bars * 4.0)) + " BEAT";
    if (bars >= 1.0)
        return "LOOP  " + juce::String (juce::roundToInt (bars)) + " BAR";
    // Only a length of exactly zero gets past here, to the AUTO texts that report the sample's own
    // detection.
    if (bars < 0.0)
        return "LOOP  FREE";
    const auto& sample = *layer.sample;
    if (sample.bars > 0.0)
        return "LOOP  AUTO " + detectedBars (sample.bars) + " BAR";
    return juce::String ("LOOP  AUTO ") + (sample.oneShot ? "(ONE-SHOT)" : "(FREE)");
}

juce::String slicesChip (const pliven::LayerSlot& layer)
{
    if (! isSample (layer))
        return "SLICES  -";
    return "SLICES  " + sliceModeName (layer.sliceMode) + "  " + juce::String ((int) layer.slices.size());
}

juce::String rootChip (const pliven::LayerSlot& layer)
{
    if (! isSample (layer))
        return "ROOT  -";
    if (layer.root >= 0)
        return "ROOT  " + noteName (layer.root);
    const float pitch = layer.sample->rootPitch;
    // The detected pitch rounds to the nearest note, e.g. 57.6 to 58; a negative pitch shows "C3
    // ?".
    return "ROOT  " + (pitch >= 0.0f ? noteName ((int) std::lround (pitch)) : juce::String ("C3 ?")) + "  AUTO";
}

juce::String detectedRoot (const pliven::LayerSlot& layer)
{
    if (layer.sample == nullptr || layer.sample->rootPitch < 0.0f)
        return "unpitched: C3";
    return noteName ((int) std::lround (layer.sample->rootPitch));
}
} // namespace detailTexts
