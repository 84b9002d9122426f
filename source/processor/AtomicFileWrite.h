#pragma once

#include <juce_core/juce_core.h>

namespace pliven
{
/** Replaces the file's content with the data, creating its folder when missing. The data goes
    to a temporary file beside the target, which is flushed and then renamed over the target, so
    a crash or a full disk never leaves half a file: the target holds the old content or the
    new. False when any step failed (the target is then as it was). */
bool replaceFileAtomically (const juce::File& target, const juce::MemoryBlock& data);
} // namespace pliven
