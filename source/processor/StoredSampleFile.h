#pragma once

#include <juce_core/juce_core.h>

namespace pliven
{
/** True when the path names a regular file (after following links), not a folder, a FIFO, a
    socket or a device node. Opening one of those could block or never end. */
bool isRegularFile (const juce::File& file);

/** True when a sample path stored in a state or preset may be opened: an absolute path with one
    of the accepted audio extensions that names an existing regular file. A state can name any
    path, so anything else is treated as a missing file and never opened. */
bool isOpenableSampleFile (const juce::String& path);
} // namespace pliven
