// pliven-host analyse: what the plug-in's own code makes of a file, as JSON, without a DAW.

#include "HostRunner.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;

class AnalyseHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pliven-analyse-" + juce::Uuid().toString());
        ASSERT_TRUE (work.createDirectory().wasOk());
    }
    void TearDown() override { work.deleteRecursively(); }

    pliventest::HostResult analyse (const juce::File& file, const juce::StringArray& more = {}) const
    {
        juce::StringArray args { "analyse", file.getFullPathName() };
        args.addArray (more);
        return pliventest::runHost (PLIVEN_HOST_TOOL, args);
    }

    pliventest::ScopedConfigHome config;
    juce::File work;
};

/** Two bars at 120 BPM: a 60 Hz kick on the beats 1 and 3, bright noise (a hat) on 2 and 4. */
juce::AudioBuffer<float> kicksAndHats()
{
    juce::AudioBuffer<float> audio (1, (int) (4.0 * rate));
    audio.clear();
    juce::Random random (3);
    for (int beat = 0; beat < 8; ++beat)
    {
        const int at = (int) (beat * 0.5 * rate);
        float previous = 0.0f;
        for (int i = 0; i < (int) (0.2 * rate); ++i)
        {
            const double t = i / rate;
            const float noise = random.nextFloat() * 2.0f - 1.0f;
            const float v = beat % 2 == 0 ? (float) (0.8 * std::sin (6.283185307 * 60.0 * t) * std::exp (-t * 12.0))
                                          : 0.4f * (noise - previous) * (float) std::exp (-t * 40.0);
            previous = noise;
            audio.addSample (0, at + i, v);
        }
    }
    return audio;
}
} // namespace

TEST_F (AnalyseHost, PrintsTheGuideHitsAndTheSampleAnalysisAsJson)
{
    const auto file = work.getChildFile ("beat.wav");
    ASSERT_TRUE (pliventest::writeFloatWav (file, kicksAndHats(), rate));
    const auto result = analyse (file, { "--rate", "48000" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto json = juce::JSON::parse (result.output);
    const auto* hits = json["hits"].getArray();
    ASSERT_NE (hits, nullptr) << result.output;
    ASSERT_EQ (hits->size(), 8);
    for (int k = 0; k < 8; ++k)
    {
        const auto& hit = hits->getReference (k);
        EXPECT_NEAR ((double) hit["seconds"], k * 0.5, 0.002) << k;
        EXPECT_EQ (hit["band"].toString(), k % 2 == 0 ? "low" : "high") << k;
        EXPECT_GE ((double) hit["strength"], 0.1);
        EXPECT_LE ((double) hit["strength"], 1.0);
    }
    const auto sample = json["sample"];
    EXPECT_EQ ((double) sample["rate"], 48000.0) << "analysed at the host rate, as a drop";
    EXPECT_EQ ((int) sample["frames"], 192000);
    EXPECT_NE (sample["class"].toString(), "one-shot") << "four seconds with eight hits";
    ASSERT_NE (sample["slices"].getArray(), nullptr);
    EXPECT_EQ (sample["slices"].getArray()->size(), 8) << "a slice on every hit";
}

TEST_F (AnalyseHost, RefusesWhatItCannotRead)
{
    struct Case { const char* name; const char* bytes; const char* message; };
    for (const auto& c : { Case { "missing.wav", nullptr, "cannot find" }, Case { "noise.wav", "RIFF????WAVEjunk", "Cannot read" } })
    {
        const auto file = work.getChildFile (c.name);
        if (c.bytes != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.bytes));
        }
        const auto result = analyse (file);
        EXPECT_EQ (result.exitCode, 1) << c.name;
        EXPECT_TRUE (result.output.contains (c.message)) << c.name << ": " << result.output;
    }
    EXPECT_EQ (analyse (work.getChildFile ("x.wav"), { "--sense", "2" }).exitCode, 1);
}
