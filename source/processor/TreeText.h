#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace pliven
{
/** A property of a tree that may come from anywhere (a saved state, a preset), as text. A number
    that is not finite reads as no text: the framework's own conversion of one is undefined. */
inline juce::String treeText (const juce::var& value)
{
    if (value.isDouble() && ! std::isfinite ((double) value))
        return {};
    return value.toString();
}
} // namespace pliven
