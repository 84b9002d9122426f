// The saved state: one value tree "PLIVEN_STATE" holding the parameters ("PARAMS") and the whole
// model ("PROGRAM", with a compressed copy of every short sample). The same bytes are the host's
// session block, a preset file, the default preset and an A/B slot.
//
// A block may come from anywhere: it is parsed with a reader that checks every count against
// the block, every number is made finite and clamped before it is used, and a sample path is
// opened only when it names a regular audio file.
//
// The host may call both functions on any thread but the audio thread. The model is swapped in
// under the model mutex and the undo history is cleared on the message thread (at once, or on
// its next tick). Old blocks (version 2 or older) apply a factory preset and set parameters as
// undoable gestures, which only the message thread may do, so when one arrives on another thread
// the message thread's next timer tick restores it.

#include "PlivenProcessor.h"

#include "StoredSampleFile.h"
#include "TreeText.h"
#include "ValueTreeReader.h"

#include <cmath>
#include <limits>
#include <map>

namespace
{
const juce::Identifier idRoot ("PLIVEN_STATE"), idVersion ("version"), idPreset ("preset"),
    idUserPreset ("userPreset"), idFactory ("factory"), idParams ("PARAMS"), idParam ("PARAM"),
    idProgram ("PROGRAM"), idId ("id"), idValue ("value");

constexpr int currentVersion = 3;
constexpr int maxStateBytes = 0x10000000;

/** A stored number as a 32-bit integer, truncated as the framework converts a number to an
    integer; fallback for NaN, the type's limits for anything beyond them. */
int32_t wholeNumber (const juce::var& value, int32_t fallback)
{
    const double number = (double) value;
    if (std::isnan (number))
        return fallback;
    return (int32_t) std::clamp (number, (double) std::numeric_limits<int32_t>::min(),
                                 (double) std::numeric_limits<int32_t>::max());
}

int storedVersion (const juce::ValueTree& root)
{
    const auto* version = root.getPropertyPointer (idVersion);
    return version != nullptr ? wholeNumber (*version, 0) : 0;
}

/** The parameters' IDs and current plain values in the order the parameter tree keeps them. */
std::map<juce::String, float> parameterValues (PlivenProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto* raw = processor.parameters.getRawParameterValue (ranged->getParameterID()))
                values[ranged->getParameterID()] = raw->load();
    return values;
}
} // namespace

//==============================================================================
juce::File PlivenProcessor::defaultPresetFile()
{
    // The user's application-data folder. On Linux the framework ignores XDG_CONFIG_HOME (it
    // reads only ~/.config/user-dirs.dirs), so the variable is honoured here first.
    auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #if JUCE_LINUX || JUCE_BSD
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (configHome))
        appData = juce::File (configHome);
   #endif
    return appData
        .getChildFile ("Orlenby Audio")
        .getChildFile ("Pliven")
        .getChildFile ("default.pliven");
}

void PlivenProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::String name;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        name = presetName;
    }
    writeState (destData, name, userPreset.load());
}

void PlivenProcessor::writeState (juce::MemoryBlock& destData, const juce::String& storedName, bool storedUserPreset)
{
    juce::ValueTree root (idRoot);
    root.setProperty (idVersion, currentVersion, nullptr);

    // The parameter tree flushes pending values into itself and records them for undo, which
    // only the message thread may do; elsewhere the same tree is built from the current values.
    if (onMessageThread())
    {
        root.appendChild (parameters.copyState(), nullptr);
    }
    else
    {
        juce::ValueTree params (idParams);
        for (const auto& [paramId, value] : parameterValues (*this))
            params.appendChild (juce::ValueTree (idParam, { { idId, paramId }, { idValue, (double) value } }), nullptr);
        root.appendChild (params, nullptr);
    }

    root.appendChild (writeProgram (true), nullptr);
    root.setProperty (idPreset, storedName, nullptr);
    root.setProperty (idUserPreset, storedUserPreset, nullptr);
    root.setProperty (idFactory, (int) factoryIndex.load(), nullptr);

    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    root.writeToStream (out);
}

bool PlivenProcessor::rejectImplausibleBlock (const void* data, size_t sizeInBytes)
{
    if (data != nullptr && sizeInBytes >= 1 && sizeInBytes <= (size_t) maxStateBytes)
        return false;
    setStatus ("Invalid PLIVEN state.");
    return true;
}

void PlivenProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (rejectImplausibleBlock (data, (size_t) juce::jmax (0, sizeInBytes)))
        return;

    // A program the host chose before this state waits for the message thread; applied after
    // the state, it would overwrite what the host restored.
    pendingProgram.store (-1);

    if (! onMessageThread())
    {
        const auto root = pliven::readValueTree (data, (size_t) sizeInBytes);
        const bool old = root.hasType (idRoot) && storedVersion (root) <= 2;
        const std::lock_guard<std::mutex> lock (deferredStateMutex);
        if (old)
        {
            deferredState.replaceAll (data, (size_t) sizeInBytes);
            return;
        }
        deferredState.reset(); // this newer block replaces it
    }
    restoreState (data, sizeInBytes);
}

bool PlivenProcessor::restoreState (const juce::MemoryBlock& block)
{
    return ! rejectImplausibleBlock (block.getData(), block.getSize()) && restoreState (block.getData(), (int) block.getSize());
}

void PlivenProcessor::applyDeferredState()
{
    juce::MemoryBlock block;
    {
        const std::lock_guard<std::mutex> lock (deferredStateMutex);
        block.swapWith (deferredState);
    }
    if (! block.isEmpty())
        restoreState (block.getData(), (int) block.getSize());
}

bool PlivenProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto root = pliven::readValueTree (data, (size_t) sizeInBytes);
    if (! root.hasType (idRoot))
    {
        setStatus ("Unknown state.");
        return false;
    }

    const int version = storedVersion (root);
    if (version <= 1)
    {
        applyFactoryPreset (0);
        setStatus ("Old PLIVEN instrument session: started from INIT.");
        return false;
    }

    if (version == 2)
    {
        migrateVersion2 (root);
    }
    else
    {
        // As the parameter tree's own state replacement does: every parameter the block names
        // takes its stored value (its default when the entry has none), the others keep theirs.
        // The values are set directly rather than by replacing the tree, which would clear the
        // undo history on this thread; the history is cleared below on the message thread.
        if (const auto params = root.getChildWithName (idParams); params.isValid())
        {
            for (const auto& entry : params)
            {
                const auto* paramId = entry.getPropertyPointer (idId);
                if (paramId == nullptr)
                    continue;
                auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (pliven::treeText (*paramId)));
                if (param == nullptr)
                    continue;

                const auto& range = param->getNormalisableRange();
                const double fallback = range.convertFrom0to1 (param->getDefaultValue());
                const auto* stored = entry.getPropertyPointer (idValue);
                double value = stored != nullptr ? (double) *stored : fallback;
                value = std::isnan (value) ? fallback : std::clamp (value, (double) range.start, (double) range.end);

                // Compared as the host sees it: a switch the host left at 0.7 reads 1 as a plain
                // value, yet a restore must still give the host back the saved 1.
                const float normalised = param->convertTo0to1 ((float) value);
                if (param->getValue() == normalised)
                    continue;
                param->setValueNotifyingHost (normalised);
            }
        }

        if (const auto program = root.getChildWithName (idProgram); program.isValid())
            readProgram (pliven::withPlausibleCopies (program));
    }

    factoryIndex.store (wholeNumber (root[idFactory], 0));
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        const auto* preset = root.getPropertyPointer (idPreset);
        presetName = preset != nullptr ? pliven::treeText (*preset) : juce::String ("Restored");
    }
    userPreset.store ((bool) root[idUserPreset] || version == 2);
    noteStateRestored();
    ++revision;
    return true;
}
