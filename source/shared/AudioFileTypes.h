#pragma once

#include <juce_core/juce_core.h>

namespace pliven
{
/** The audio files a layer or the guide accepts, dropped or chosen: one list for both. */
inline constexpr const char* audioFileExtensions = "wav;aif;aiff;flac;mp3;ogg;m4a;caf;aac";

/** The same list as a file chooser's pattern: "*.wav;*.aif;...". */
inline juce::String audioFileWildcard()
{
    return "*." + juce::StringArray::fromTokens (audioFileExtensions, ";", {}).joinIntoString (";*.");
}
} // namespace pliven
