/*
 * Checks the editor's text helpers against fixed expected strings: note and key names, signed
 * numbers, per-layer parameter ids and the dot separator.
 */
#include "EditorText.h"

#include <gtest/gtest.h>

namespace editortexttest
{

TEST (EditorTextTest, NamesAndNumbers)
{
    struct Case { juce::String actual; juce::String expected; };
    for (const auto& [actual, expected] : {
             // Note 60 reads C3, so note 0 is C-2. Key 21 is 12 above key 9 and reads A minor
             // where 9 reads A major. layerParamId turns slot 0 into "l1".
             Case { noteName (-1), "-" }, Case { noteName (0), "C-2" }, Case { noteName (60), "C3" },
             Case { noteName (61), "C#3" }, Case { keyName (-1), "listening" }, Case { keyName (9), "A major" },
             Case { keyName (21), "A minor" }, Case { signedText (0), "0" }, Case { signedText (7), "+7" },
             Case { signedText (-7), "-7" }, Case { layerParamId (0, "level"), "l1level" },
             Case { layerParamId (3, "warp"), "l4warp" },
             Case { dotSeparator(), juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) } })
        EXPECT_EQ (actual, expected);
}

} // namespace editortexttest
