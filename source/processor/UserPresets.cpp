// User presets, the default preset and A/B: each is a whole state block (samples included) in a
// file or in memory. Everything here runs on the message thread.
//
// The preset name and the user-preset flag change only after the file was written or the block
// was restored, so a failed write or a file that holds no state never names a preset that does
// not exist (and the next session save never stores such a name).

#include "PlivenProcessor.h"

#include "AtomicFileWrite.h"
#include "StoredSampleFile.h"

namespace
{
constexpr juce::int64 maxPresetBytes = 0x10000000;

/** Names a file system refuses, on the platform this runs on or the one it ships for. */
bool isReservedDeviceName (const juce::String& name)
{
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL",
                                              "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                              "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    return reserved.contains (name.upToFirstOccurrenceOf (".", false, false).trim(), true);
}
} // namespace

juce::File PlivenProcessor::presetFolder()
{
    return defaultPresetFile().getSiblingFile ("Presets");
}

juce::String PlivenProcessor::presetFileName (const juce::String& presetName)
{
    // "Gate - Trance 1/16" holds a folder separator: characters no file system takes become "-".
    juce::String name;
    for (const auto c : presetName)
        if (c >= 32 && c != 127)
            name << (juce::String ("\"*/:<>?\\|").containsChar (c) ? juce::juce_wchar ('-') : c);

    name = juce::File::createLegalFileName (name).trim().trimCharactersAtEnd (". ");
    if (name.isEmpty())
        name = "Preset";
    if (isReservedDeviceName (name))
        name << " preset";
    return name + ".pliven";
}

void PlivenProcessor::savePreset (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    juce::MemoryBlock block;
    writeState (block, name, true);

    if (! pliven::replaceFileAtomically (file, block))
    {
        setStatus ("Preset write failed.");
        return;
    }

    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        presetName = name;
    }
    userPreset.store (true);
    setStatus ("Preset saved: " + name);
}

void PlivenProcessor::loadPreset (const juce::File& file)
{
    // Only a regular file is read: a FIFO or a device would block the message thread.
    juce::MemoryBlock block;
    if (! pliven::isRegularFile (file) || file.getSize() > maxPresetBytes || ! file.loadFileAsData (block))
    {
        setStatus ("Cannot read preset.");
        return;
    }

    if (! restoreState (block))
        return;

    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        presetName = file.getFileNameWithoutExtension();
    }
    userPreset.store (true);
    ++revision;
}

void PlivenProcessor::saveAsDefault()
{
    juce::MemoryBlock block;
    getStateInformation (block);
    setStatus (pliven::replaceFileAtomically (defaultPresetFile(), block)
                   ? "Saved as your default for new PLIVEN instances."
                   : "Default write failed.");
}

void PlivenProcessor::factoryReset()
{
    const auto file = defaultPresetFile();
    const bool deleted = file.deleteFile() || ! file.exists();
    applyFactoryPreset (0);
    setStatus (deleted ? "Factory reset: new instances start from the factory preset."
                       : "Default delete failed.");
}

//==============================================================================
void PlivenProcessor::toggleAB()
{
    auto& active = bActive ? stateB : stateA;
    auto& other = bActive ? stateA : stateB;
    getStateInformation (active);
    // The first switch compares two equal states.
    if (other.isEmpty())
        other = active;

    bActive = ! bActive;
    restoreState (other);
    setStatus (bActive ? "B active" : "A active");
}

void PlivenProcessor::copyAB()
{
    getStateInformation (bActive ? stateA : stateB);
    setStatus (bActive ? "Copied B to A" : "Copied A to B");
}
