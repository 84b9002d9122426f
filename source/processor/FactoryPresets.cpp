/*
 * Serves the host's program list with INIT as its one entry. Choosing it is only queued in
 * pendingProgram; applying it sets every ranged parameter to its default, clears the whole model
 * under the lock, records the index and raises the revision.
 */
#include "PlivenProcessor.h"

// Until the factory table is built the host's program list offers INIT alone.
namespace
{
const juce::StringArray& offeredPresetNames()
{
    static const juce::StringArray names { "INIT" };
    return names;
}
} // namespace

int PlivenProcessor::getNumPrograms()
{
    return offeredPresetNames().size();
}

int PlivenProcessor::getCurrentProgram()
{
    const int current = factoryIndex.load();
    return juce::isPositiveAndBelow (current, getNumPrograms()) ? current : 0;
}

void PlivenProcessor::setCurrentProgram (int index)
{
    if (juce::isPositiveAndBelow (index, getNumPrograms()))
        pendingProgram.store (index);
}

const juce::String PlivenProcessor::getProgramName (int index)
{
    // Not range-checked here: StringArray's operator[] gives an empty string for an index outside
    // the array.
    return offeredPresetNames()[index];
}

void PlivenProcessor::applyFactoryPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
            ranged->endChangeGesture();
        }

    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        layers = {};
        pattern = {};
        fill = {};
        recipe = {};
        guideClip = {};
        presetName = offeredPresetNames()[index];
    }
    factoryIndex.store (index);
    userPreset.store (false);
    ++revision;
}
