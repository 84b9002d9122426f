// pliven-host drop: a file dropped on a layer as the editor drops it, and when it was heard. A
// tonal loop is applied before any copy of its pitch-shift bank arrives, the copies come nearest
// transposition first, and the layer's warp and play read the same once the bank is complete.

#include "HostRunner.h"
#include "PluckedMelody.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"
#include "WorkFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace drophosttest
{

namespace
{
constexpr double rate = 48000.0;

/** A click on every beat at 120 BPM: no pitch, so no bank. */
juce::AudioBuffer<float> clicks (double seconds)
{
    juce::AudioBuffer<float> audio (1, (int) (seconds * rate));
    audio.clear();
    for (int start = 0; start < audio.getNumSamples(); start += 24000)
        for (int i = 0; i < 200; ++i)
            audio.setSample (0, start + i, 0.8f * std::exp (-i / 40.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
    return audio;
}

class DropHost : public pliventest::WorkFolderTest
{
protected:
    juce::var drop (const juce::String& name, const juce::AudioBuffer<float>& audio, const juce::String& slot)
    {
        const auto file = work.getChildFile (name);
        EXPECT_TRUE (pliventest::writeFloatWav (file, audio, rate));
        const auto result = pliventest::runHost (PLIVEN_HOST_TOOL, { "drop", PLIVEN_EFFECT_BUNDLE, "--slot", slot,
                                                                     "--file", file.getFullPathName() }, 600000);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return juce::JSON::parse (result.output.fromFirstOccurrenceOf ("{", true, false));
    }

    pliventest::ScopedConfigHome config;
};
} // namespace

TEST_F (DropHost, ATonalLoopSoundsBeforeItsBankWhichArrivesNearestFirstAndChangesNoMode)
{
    const auto json = drop ("melody.wav", pliventest::pluckedMelody (4.0), "2");
    EXPECT_EQ ((int) json["slot"], 2);
    const double applied = json["appliedMs"];
    EXPECT_GE (applied, 0.0);

    const auto* times = json["bankMs"].getArray();
    const auto* semitones = json["bankSemitones"].getArray();
    ASSERT_NE (times, nullptr);
    ASSERT_NE (semitones, nullptr);
    ASSERT_EQ (times->size(), 14);
    ASSERT_EQ (semitones->size(), 14);
    for (int k = 0; k < 14; ++k)
    {
        EXPECT_EQ ((int) (*semitones)[k], (k / 2 + 1) * (k % 2 == 0 ? 1 : -1)) << "nearest first";
        EXPECT_GT ((double) (*times)[k], applied) << "every copy arrives after the loop was applied";
    }

    const auto afterApply = json["afterApply"], afterBank = json["afterBank"];
    EXPECT_EQ (afterApply["warp"].toString(), "Auto");
    EXPECT_EQ (afterApply["sampleWarp"].toString(), "Slice") << "a tonal loop with bars plays Slice from the start";
    for (const char* key : { "warp", "play", "sampleWarp", "samplePlay" })
        EXPECT_EQ (afterBank[key].toString(), afterApply[key].toString()) << key;
}

TEST_F (DropHost, AnUnpitchedLoopGetsNoBank)
{
    const auto json = drop ("clicks.wav", clicks (2.0), "1");
    EXPECT_GE ((double) json["appliedMs"], 0.0);
    ASSERT_NE (json["bankMs"].getArray(), nullptr);
    EXPECT_TRUE (json["bankMs"].getArray()->isEmpty());
    EXPECT_EQ (json["afterBank"]["warp"].toString(), json["afterApply"]["warp"].toString());
}

} // namespace drophosttest
