#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace pliven
{
/** True when the path names a regular file (after following links), not a folder, a FIFO, a
    socket or a device node. Opening one of those could block or never end. */
bool isRegularFile (const juce::File& file);

/** True when a sample path stored in a state or preset may be opened: an absolute path with one
    of the accepted audio extensions that names an existing regular file. A state can name any
    path, so anything else is treated as a missing file and never opened. */
bool isOpenableSampleFile (const juce::String& path);

/** True when an embedded compressed copy is one the loader could have made: a FLAC stream whose
    header declares a sample rate and at most 30 s of audio. */
bool plausibleCompressedCopy (const juce::MemoryBlock& block);

/** The PROGRAM element with every implausible embedded copy left out, so a header that lies
    about its length never makes a restore decode minutes of nothing from a few bytes. The
    copies that stay claim, together, no more frames than decodeBudgetFrames allows for their
    bytes (taken in slot order; a copy past the budget is left out), so a small block never
    costs the restore more than a few seconds and a few hundred megabytes, whatever it claims. */
juce::ValueTree withPlausibleCopies (const juce::ValueTree& program);
} // namespace pliven
