#include "PlivenProcessor.h"

// Interim state: the parameters under the "PLIVEN_STATE" root.
void PlivenProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root ("PLIVEN_STATE");
    root.setProperty ("version", 3, nullptr);
    root.appendChild (parameters.copyState(), nullptr);
    juce::MemoryOutputStream out (destData, false);
    root.writeToStream (out);
}

void PlivenProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
    {
        setStatus ("Invalid PLIVEN state.");
        return;
    }
    const auto root = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);
    if (! root.hasType ("PLIVEN_STATE"))
    {
        setStatus ("Unknown state.");
        return;
    }
    const auto params = root.getChildWithName ("PARAMS");
    if (params.isValid())
        parameters.replaceState (params.createCopy());
    undoManager.clearUndoHistory();
    ++revision;
}
