// Version-2 states, from before the parameters were split per layer: the session starts from
// INIT, keeps the global parameters it stored, takes the pattern steps of its four lanes, and in
// the effect build turns the old mode's lanes (or the old single-layer mode) into layers.

#include "PlivenProcessor.h"

#include "StoredSampleFile.h"
#include "TreeText.h"

#include <cmath>
#include <limits>

namespace
{
// Names in the version-2 tree. PARAMS holds entries with an id and a value, and PROGRAM holds the
// LANE children read below.
const juce::Identifier idParams ("PARAMS"), idProgram ("PROGRAM"), idLane ("LANE"), idId ("id"),
    idValue ("value"), idOn ("on"), idSemis ("semis"), idLevel ("level"), idPan ("pan"), idTone ("tone"),
    idDecay ("decay"), idTrigger ("trigger"), idReverse ("reverse"), idTape ("tape");

/** Global parameters a version-2 state carries over unchanged, in the order they are set. */
const char* const carriedParams[] = { "mix", "output", "sense", "width", "swing", "roll", "rollStyle",
                                      "rollTone", "rollPitch", "rollDecay", "humanize", "fillAmount",
                                      "fillCycle", "fillLength", "fillAll", "seed", "keyRoot", "scale" };

/** A stored number kept within the float range; fallback for NaN. */
float finiteFloat (double value, float fallback)
{
    // NaN is passed back as the fallback so a caller can tell an absent entry. Anything past the
    // float range clamps to the largest finite float, so 1e300 becomes about 3.4e38.
    if (std::isnan (value))
        return fallback;
    const double largest = (double) std::numeric_limits<float>::max();
    return (float) std::clamp (value, -largest, largest);
}

/** Rounds to the nearest integer, halves to even, within the 32-bit range. */
int roundHalfEven (float value)
{
    // Clamping in double first keeps an infinite or huge value from overflowing the int cast.
    // Under the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    const double limited = std::clamp ((double) value, -2147483648.0, 2147483647.0);
    return (int) std::nearbyint (limited);
}

/** The property of a lane as a number (absent or not a number: 0). */
float laneNumber (const juce::ValueTree& lane, const juce::Identifier& id)
{
    return finiteFloat ((double) lane[id], 0.0f);
}

// For example, layer 2 with "pitch" gives "l2pitch".
juce::String layerParam (int layerNumber, const char* suffix)
{
    return "l" + juce::String (layerNumber) + suffix;
}
} // namespace

// The first child whose id text matches wins. A match without a value, a NaN value or no match
// gives the fallback.
float PlivenProcessor::legacyParam (const juce::ValueTree& params, const char* id, float fallback)
{
    for (const auto& child : params)
        if (pliven::treeText (child[idId]) == id)
        {
            const auto* value = child.getPropertyPointer (idValue);
            return value != nullptr ? finiteFloat ((double) *value, fallback) : fallback;
        }
    return fallback;
}

void PlivenProcessor::migrateVersion2 (const juce::ValueTree& root)
{
    const auto params = root.getChildWithName (idParams);
    // INIT comes first, so anything the old state does not name keeps INIT's value.
    applyFactoryPreset (0);

    // Rounded, so 1.6 counts as 2. A value outside 0..3 maps to mode 0 below and runs neither
    // layer branch.
    const int oldMode = roundHalfEven (legacyParam (params, "mode", 0.0f));

    for (const char* paramId : carriedParams)
    {
        // An entry without a value keeps what INIT set.
        const float unset = std::numeric_limits<float>::quiet_NaN();
        const float value = legacyParam (params, paramId, unset);
        if (! std::isnan (value))
            setParamValue (paramId, value);
    }

    // Old modes 2 and 3 become 1 and 2. Old modes 0 and 1 become 0 and are rebuilt as layers
    // below.
    setParamValue ("mode", oldMode == 2 ? 1.0f : (oldMode == 3 ? 2.0f : 0.0f));

    const auto program = root.getChildWithName (idProgram);
    if (program.isValid())
        readProgram (pliven::withPlausibleCopies (program));

    // Only the effect build turns the old mode into layers.
    if (isInstrument)
        return;

    const auto makeTrackItself = [this] (int slot)
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        pliven::makeTrackItself (layers[(size_t) slot]);
    };

    if (oldMode == 0)
    {
        const float depth = legacyParam (params, "depth", 1.0f);
        int laneNumberInOrder = 0;
        for (const auto& lane : program)
        {
            if (! lane.hasType (idLane))
                continue;
            // Only LANE children count. The first numSoundLayers of them map to layers 1 onward,
            // and the rest are dropped.
            if (++laneNumberInOrder > pliven::numSoundLayers)
                break;

            const int n = laneNumberInOrder;
            const bool on = (bool) lane[idOn];
            if (on)
                makeTrackItself (n - 1);

            // Level is a linear gain times depth, floored at 0.01 so the log stays finite. A gain
            // of 0.5 with depth 1 gives about -6 dB, and 0 gives -40 dB.
            const double level = std::max ((double) laneNumber (lane, idLevel) * depth, 0.01);
            // Old triggers 0, 1 and 2 become 3, 2 and 4.
            const int trigger = std::clamp (roundHalfEven (laneNumber (lane, idTrigger)), 0, 2);
            const float trig[] = { 3.0f, 2.0f, 4.0f };

            setParamValue (layerParam (n, "on"), on ? 1.0f : 0.0f);
            setParamValue (layerParam (n, "pitch"), laneNumber (lane, idSemis));
            setParamValue (layerParam (n, "level"), finiteFloat (20.0 * std::log10 (level), 0.0f));
            setParamValue (layerParam (n, "pan"), laneNumber (lane, idPan));
            setParamValue (layerParam (n, "tone"), finiteFloat ((double) laneNumber (lane, idTone) - 1.0, 0.0f));
            setParamValue (layerParam (n, "length"), laneNumber (lane, idDecay));
            setParamValue (layerParam (n, "trig"), trig[trigger]);
            setParamValue (layerParam (n, "reverse"), (bool) lane[idReverse] ? 1.0f : 0.0f);
            setParamValue (layerParam (n, "warp"), (bool) lane[idTape] ? 1.0f : 0.0f);
            setParamValue (layerParam (n, "play"), 3.0f);
        }
    }
    else if (oldMode == 1)
    {
        makeTrackItself (0);
        setParamValue ("l1on", 1.0f);
        // An old switch counts as on above 0.5.
        setParamValue ("l1trig", legacyParam (params, "mRhythm", 1.0f) > 0.5f ? 1.0f : 0.0f);
        setParamValue ("l1play", legacyParam (params, "mChop", 0.0f) > 0.5f ? 2.0f : 1.0f);
        setParamValue ("l1notes", legacyParam (params, "mPitch", 1.0f));
        setParamValue ("l1attack", legacyParam (params, "attack", 3.0f));
        setParamValue ("l1release", legacyParam (params, "release", 40.0f));
        setParamValue ("l1glide", legacyParam (params, "glide", 15.0f));
        setParamValue ("l1pitch", finiteFloat ((double) legacyParam (params, "octave", 0.0f) * 12.0, 0.0f));
        setParamValue ("l1fold", legacyParam (params, "fold", 0.0f));
        setParamValue ("l1level", -4.4f);
        // The old wet mix becomes the dry amount, so 0.25 wet gives 0.75 dry. The mix carried over
        // above is then overwritten with 1.
        setParamValue ("dry", finiteFloat (1.0 - (double) legacyParam (params, "mix", 1.0f), 0.0f));
        const float guideSources[] = { 0.0f, 2.0f, 3.0f, 4.0f };
        // Old sources 0..3 map to guide values 0, 2, 3 and 4.
        setParamValue ("guide", guideSources[std::clamp (roundHalfEven (legacyParam (params, "mSource", 0.0f)), 0, 3)]);
        setParamValue ("mix", 1.0f);
    }

    // The migrated model reaches the audio thread once every change is made.
    publishSnapshot();
}
