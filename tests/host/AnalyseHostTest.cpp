// pliven-host analyse: what the plug-in's own code makes of a file, as JSON, without a DAW.

#include "HostRunner.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"
#include "WorkFolderTest.h"

#include <gtest/gtest.h>

namespace analysehosttest
{

namespace
{
// The rate used to write the test files.
constexpr double rate = 44100.0;

// Each test gets the work folder from WorkFolderTest and a ScopedConfigHome that lasts as long as
// the test.
class AnalyseHost : public pliventest::WorkFolderTest
{
protected:
    // Runs the host tool as "analyse <full path>" followed by any extra arguments.
    pliventest::HostResult analyse (const juce::File& file, const juce::StringArray& more = {}) const
    {
        juce::StringArray args { "analyse", file.getFullPathName() };
        args.addArray (more);
        return pliventest::runHost (PLIVEN_HOST_TOOL, args);
    }

    pliventest::ScopedConfigHome config;
};

/** Two bars at 120 BPM: a 60 Hz kick on the beats 1 and 3, bright noise (a hat) on 2 and 4. */
juce::AudioBuffer<float> kicksAndHats()
{
    // Four seconds, which is 176400 frames at 44100 Hz. Resampled to 48000 Hz for the analysis,
    // this becomes 192000 frames.
    juce::AudioBuffer<float> audio (1, (int) (4.0 * rate));
    audio.clear();
    // A fixed seed makes the noise the same on every run.
    juce::Random random (3);
    for (int beat = 0; beat < 8; ++beat)
    {
        // Beat k starts at k * 0.5 seconds, which is 120 BPM over 8 beats.
        const int at = (int) (beat * 0.5 * rate);
        float previous = 0.0f;
        for (int i = 0; i < (int) (0.2 * rate); ++i)
        {
            const double t = i / rate;
            const float noise = random.nextFloat() * 2.0f - 1.0f;
            // Even beats are a 60 Hz sine decaying with exp(-12t). Odd beats are the difference of
            // successive noise values, which keeps mostly the high part, and they decay faster
            // with exp(-40t).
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
    // Every hit must lie within 2 ms of k * 0.5 seconds, with "low" on even beats and "high" on
    // odd ones.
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
    // One file that does not exist, and one holding a RIFF/WAVE header followed by text bytes.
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

TEST_F (AnalyseHost, TheSongTempoGivesBarsToATonalLoopWithFewHits)
{
    // Three chords over two seconds: too few hits for the grid fit, so only the song's tempo
    // can tell the loop's length (one bar at 120 BPM). Its flags are printed as they are.
    juce::AudioBuffer<float> audio (1, (int) (2.0 * rate));
    audio.clear();
    const double roots[] { 220.0, 261.63, 196.0 };
    for (int chord = 0; chord < 3; ++chord)
    {
        // The chords split the two seconds into thirds: frames 0, 29400, 58800 and 88200.
        const int from = (int) (chord * 2.0 / 3.0 * rate), to = (int) ((chord + 1) * 2.0 / 3.0 * rate);
        for (int i = from; i < to; ++i)
        {
            const double t = (i - from) / rate;
            double v = 0.0;
            // Ratios of 1, 1.25 and 1.5 make a major triad on each root.
            for (const double ratio : { 1.0, 1.25, 1.5 })
                v += std::sin (6.283185307 * roots[chord] * ratio * t);
            // Each chord fades in over 5 ms and out over 10 ms, so there are exactly three onsets.
            audio.addSample (0, i, (float) (0.2 * v * std::min (1.0, t / 0.005) * std::min (1.0, (to - i) / rate / 0.01)));
        }
    }
    const auto file = work.getChildFile ("pad.wav");
    ASSERT_TRUE (pliventest::writeFloatWav (file, audio, rate));

    struct Case { const char* tempo; double bars, bpm; };
    // Two seconds is 4 beats at 120 BPM, so one bar at 120 BPM is expected. At 90 BPM it is 3
    // beats, and the test expects 0 bars and 0 BPM.
    for (const auto& c : { Case { "120", 1.0, 120.0 }, Case { "90", 0.0, 0.0 } })
    {
        const auto result = analyse (file, { "--tempo", c.tempo });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto json = juce::JSON::parse (result.output);
        const auto sample = json["sample"];
        EXPECT_EQ ((double) json["tempo"], juce::String (c.tempo).getDoubleValue());
        EXPECT_EQ (sample["onsets"].getArray()->size(), 3) << c.tempo;
        EXPECT_FALSE ((bool) sample["oneShot"]) << c.tempo;
        EXPECT_FALSE ((bool) sample["beatLoop"]) << c.tempo;
        EXPECT_TRUE ((bool) sample["tonal"]) << c.tempo;
        EXPECT_EQ ((double) sample["bars"], c.bars) << "song at " << c.tempo << " BPM";
        EXPECT_NEAR ((double) sample["bpm"], c.bpm, 1.0e-6) << "song at " << c.tempo << " BPM";
    }
    // A song tempo of 0 is refused with exit code 1.
    EXPECT_EQ (analyse (file, { "--tempo", "0" }).exitCode, 1);
}

} // namespace analysehosttest
