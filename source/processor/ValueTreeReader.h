#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace pliven
{
/** Reads a value tree from the framework's binary stream format, as juce::ValueTree::readFromData
    does, but only after checking the whole structure: a block whose counts or lengths reach
    beyond its end, or whose trees nest deeper than 64 levels, gives an invalid tree. The
    framework's reader trusts those counts, so a few hostile bytes could make it reserve
    gigabytes, loop for minutes or overflow the stack. Intact blocks read exactly as before. */
juce::ValueTree readValueTree (const void* data, size_t size);
} // namespace pliven
