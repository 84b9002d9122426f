#pragma once

#include "ClipSnapshot.h"
#include "GuideClip.h"

#include <juce_core/juce_core.h>

namespace pliven
{
/** Largest MIDI file the import reads. */
constexpr juce::int64 maxMidiFileBytes = 0x200000;
/** Latest beat a MIDI file may reach (1024 bars of 4/4). */
constexpr double maxMidiBeats = 4096.0;

/** Reads a Standard MIDI File into the guide clip: its complete notes sorted by beat, its
    length rounded up to whole bars of four beats and the file name as the clip name.
    Fails with a message for the status line and then leaves the clip as it was. */
juce::Result importMidiClip (const juce::File& file, GuideClip& clip);

/** The same import from the bytes of a file; name becomes the clip name. */
juce::Result importMidiData (const void* data, size_t size, const juce::String& name, GuideClip& clip);
} // namespace pliven
