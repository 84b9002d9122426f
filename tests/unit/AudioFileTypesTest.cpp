// The file chooser of a layer offers exactly the audio files a drop accepts.

#include "AudioFileTypes.h"
#include "PlivenProcessor.h"

#include <gtest/gtest.h>

namespace audiofiletypestest
{

// The chooser's wildcard and the extension list are both ';'-separated and must match entry for
// entry in the same order, each entry being an extension that isAudioFile accepts.
TEST (AudioFileTypes, ChooserPatternListsWhatADropAccepts)
{
    const auto patterns = juce::StringArray::fromTokens (pliven::audioFileWildcard(), ";", {});
    const auto extensions = juce::StringArray::fromTokens (pliven::audioFileExtensions, ";", {});
    ASSERT_EQ (patterns.size(), extensions.size());
    for (int i = 0; i < patterns.size(); ++i)
    {
        EXPECT_EQ (patterns[i], "*." + extensions[i]);
        EXPECT_TRUE (PlivenProcessor::isAudioFile (juce::File ("/tmp/sample").withFileExtension (extensions[i]))) << extensions[i];
    }
    // The common formats must be listed by name, whatever the order.
    for (const auto* ext : { "caf", "aac", "m4a", "mp3", "ogg", "flac", "aiff", "aif", "wav" })
        EXPECT_TRUE (patterns.contains (juce::String ("*.") + ext)) << ext;
    // A MIDI file is not an audio file.
    EXPECT_FALSE (PlivenProcessor::isAudioFile (juce::File ("/tmp/notes.mid")));
}

} // namespace audiofiletypestest
