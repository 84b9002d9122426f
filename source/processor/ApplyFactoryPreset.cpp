// Factory presets: applying one as a single undo step, the list a build offers, and that list
// as the host's programs.
//
// A factory preset sets how the layers behave, not what the user brought: a layer holding the
// user's own sample keeps it when the preset fills the layer with a built-in sound or leaves it
// empty (only its steps change). A preset lane that is the track itself does take the layer in
// the effect build, and changes only its steps in the instrument, which has no such layers.

#include "PlivenProcessor.h"

#include "FactoryPreset.h"

#include <algorithm>

namespace
{
/** Parameters the user sets for the session rather than for a sound: a preset that does not
    name them leaves them as they are. */
bool isKeptParameter (const juce::String& paramId)
{
    static const juce::StringArray kept { "sense", "keyRoot", "scale", "output", "guide", "guideHear", "guideLevel" };
    return kept.contains (paramId);
}

bool holdsUsersOwnSample (const pliven::LayerSlot& layer)
{
    return layer.source == pliven::sourceSample && layer.sample != nullptr && layer.builtin < 0;
}

/** A default layer with the given steps; a file load still running for the slot keeps running. */
pliven::LayerSlot emptyLayerKeeping (const pliven::LayerSlot& layer, const pliven::StepArray& steps)
{
    pliven::LayerSlot fresh;
    fresh.steps = steps;
    fresh.loading = layer.loading;
    return fresh;
}
} // namespace

std::vector<int> PlivenProcessor::offeredFactoryPresets (bool instrument)
{
    std::vector<int> offered;
    const auto& table = pliven::factoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        if (! (instrument && table[i].needsTrack))
            offered.push_back ((int) i);
    return offered;
}

std::vector<int> PlivenProcessor::factoryPresetList() const
{
    return offeredPresets;
}

//==============================================================================
int PlivenProcessor::getNumPrograms()
{
    return (int) offeredPresets.size();
}

int PlivenProcessor::getCurrentProgram()
{
    const auto found = std::find (offeredPresets.begin(), offeredPresets.end(), factoryIndex.load());
    return found != offeredPresets.end() ? (int) (found - offeredPresets.begin()) : 0;
}

void PlivenProcessor::setCurrentProgram (int index)
{
    // Any thread may ask; the service routine applies it on the message thread.
    if (juce::isPositiveAndBelow (index, getNumPrograms()))
        pendingProgram.store (offeredPresets[(size_t) index]);
}

const juce::String PlivenProcessor::getProgramName (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return {};
    return pliven::factoryPresets()[(size_t) offeredPresets[(size_t) index]].name;
}

//==============================================================================
void PlivenProcessor::applyFactoryPreset (int index)
{
    const auto& table = pliven::factoryPresets();
    if (table.empty())
        return;

    index = juce::jlimit (0, (int) table.size() - 1, index);
    const auto& preset = table[(size_t) index];

    // The parameters set here and the model edit below are one step.
    beginUndoStep ("Preset");
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ! isKeptParameter (ranged->getParameterID()))
        {
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
            ranged->endChangeGesture();
        }
    for (const auto& [paramId, value] : preset.params)
        setParamValue (paramId, value);

    beginEdit();
    for (size_t i = 0; i < preset.lanes.size(); ++i)
        applyPresetLane (i, preset.lanes[i]);
    sliceNewBuiltinSounds();
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        pattern.stepsPerBar = preset.stepsPerBar;
        pattern.length = std::clamp (preset.length, 1, pliven::maxSteps);
        fill = preset.fill;
        recipe = preset.recipe;
        presetName = preset.name;
    }
    factoryIndex.store (index);
    userPreset.store (false);
    publishSnapshot();
    endEdit ("Preset", true);

    setStatus (preset.description);
}

void PlivenProcessor::applyPresetLane (size_t slot, const pliven::PresetLane& lane)
{
    bool usersOwn = false;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        usersOwn = holdsUsersOwnSample (layers[slot]);
    }

    // Made outside the lock: synthesis takes a while, and the cache takes the lock itself.
    std::shared_ptr<pliven::SampleData> made;
    if (lane.source == pliven::sourceSample && ! usersOwn && lane.builtin >= 0)
        made = builtinSample (lane.builtin);

    const std::lock_guard<std::mutex> lock (modelMutex);
    auto& layer = layers[slot];
    layer.steps = lane.steps;

    switch (lane.source)
    {
        case pliven::sourceTrack:
            if (! isInstrument)
            {
                layer = emptyLayerKeeping (layer, lane.steps);
                layer.source = pliven::sourceTrack;
                layer.name = "TRACK";
            }
            break;

        case pliven::sourceSample:
            if (layer.source == pliven::sourceTrack)
            {
                layer.source = pliven::sourceEmpty;
                layer.name = {};
            }
            if (made != nullptr)
            {
                holdNewSample (layer, made);
                layer.slices.clear();
            }
            break;

        default:
            // The user's own sample, a missing file or nothing stays; a built-in sound or the
            // track itself goes.
            if (layer.source == pliven::sourceTrack || (layer.source == pliven::sourceSample && layer.builtin >= 0))
                layer = emptyLayerKeeping (layer, lane.steps);
            break;
    }
}

void PlivenProcessor::sliceNewBuiltinSounds()
{
    for (int slot = 0; slot < pliven::numSoundLayers; ++slot)
    {
        const auto layer = copyLayer (slot);
        if (layer.source != pliven::sourceSample || layer.sample == nullptr || ! layer.slices.empty())
            continue;

        const auto slices = computeSlices (layer);
        const std::lock_guard<std::mutex> lock (modelMutex);
        layers[(size_t) slot].slices.assign (slices.begin(), slices.end());
    }
}
