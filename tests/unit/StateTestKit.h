#pragma once

// Helpers for the state tests: blocks from trees and back, a state of the current model, and
// hand-made PROGRAM layers with an embedded compressed copy.

#include "FlacCopy.h"
#include "PlivenProcessor.h"

#include <juce_data_structures/juce_data_structures.h>

namespace statetest
{
inline juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        tree.writeToStream (out);
    }
    return block;
}

inline juce::MemoryBlock stateOf (PlivenProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (PlivenProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

/** The n-th LAYER of a state's PROGRAM. */
inline juce::ValueTree storedLayer (const juce::MemoryBlock& state, int slot)
{
    const auto program = treeOf (state).getChildWithName ("PROGRAM");
    int k = 0;
    for (const auto& child : program)
        if (child.hasType ("LAYER") && k++ == slot)
            return child;
    return {};
}

/** A root "PLIVEN_STATE" of the given version with the children given. */
inline juce::ValueTree stateRoot (int version, std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree root ("PLIVEN_STATE");
    root.setProperty ("version", version, nullptr);
    for (const auto& child : children)
        root.appendChild (child, nullptr);
    return root;
}

/** A sample LAYER with an embedded compressed copy of the audio at the rate. */
inline juce::ValueTree embeddedLayer (const juce::AudioBuffer<float>& audio, double rate, const juce::String& hash,
                                      const juce::String& path, double start, double end, const juce::String& slices)
{
    const auto flac = pliven::encodeFlac (audio, rate);
    juce::ValueTree layer ("LAYER");
    layer.setProperty ("source", 1, nullptr);
    layer.setProperty ("builtin", -1, nullptr);
    layer.setProperty ("name", "loop", nullptr);
    layer.setProperty ("hash", hash, nullptr);
    layer.setProperty ("path", path, nullptr);
    layer.setProperty ("audio", juce::var (flac), nullptr);
    layer.setProperty ("start", start, nullptr);
    layer.setProperty ("end", end, nullptr);
    layer.setProperty ("sliceMode", 5, nullptr);
    layer.setProperty ("slices", slices, nullptr);
    return layer;
}
} // namespace statetest
