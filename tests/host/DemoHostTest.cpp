// The demo through the real effect: the demo state promises a clap on every snare and a sub on
// every kick of the demo guide. Each layer is rendered alone (the track and the other layer
// off) and listened to where the guide's kicks, snares and hats fall.

#include "HostRunner.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int samplesPerBeat = 24000; // the demo guide's 120 BPM
constexpr int beats = 16;

class DemoHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pliven-demo-" + juce::Uuid().toString());
        ASSERT_TRUE (work.createDirectory().wasOk());
        juce::ChildProcess demo;
        ASSERT_TRUE (demo.start (juce::StringArray { PLIVEN_MAKE_DEMO, work.getChildFile ("guide.wav").getFullPathName(),
                                                     work.getChildFile ("state.pliven").getFullPathName() }));
        demo.waitForProcessToFinish (60000);
        ASSERT_EQ (demo.getExitCode(), 0u) << demo.readAllProcessOutput();
    }
    void TearDown() override { work.deleteRecursively(); }

    /** The demo rendered with only the given layer sounding; the latency in `latency`. */
    juce::AudioBuffer<float> renderLayerAlone (int layer, int& latency)
    {
        const auto out = work.getChildFile ("layer" + juce::String (layer) + ".wav");
        juce::StringArray args { "render", PLIVEN_EFFECT_BUNDLE, "--state-in", work.getChildFile ("state.pliven").getFullPathName(),
                                 "--in", work.getChildFile ("guide.wav").getFullPathName(), "--out", out.getFullPathName(),
                                 "--tempo", "120", "--playing", "--set", "dry=0" };
        for (int other = 1; other <= 4; ++other)
            if (other != layer)
                args.addArray ({ "--set", "l" + juce::String (other) + "on=0" });
        const auto result = pliventest::runHost (PLIVEN_HOST_TOOL, args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        latency = result.integer ("latency");
        return pliventest::readAudioFile (out);
    }

    /** True when a sound starts in the output at a guide time: its loudest sample in the 40 ms
        from there is clear (above 0.05) and at least twice the loudest of the 40 ms before, so
        the ringing tail of an earlier sound does not count. */
    static bool startsAt (const juce::AudioBuffer<float>& out, int guideTime, int latency)
    {
        const int from = guideTime + latency, span = 1920;
        if (from - span < 0 || from + span > out.getNumSamples())
            return false;
        const float after = out.getMagnitude (0, from, span), before = out.getMagnitude (0, from - span, span);
        return after > 0.05f && after > 2.0f * before;
    }

    pliventest::ScopedConfigHome config;
    juce::File work;
};
} // namespace

TEST_F (DemoHost, TheClapAnswersEverySnareAndNoHatAndTheSubEveryKick)
{
    int latency = 0;
    const auto clap = renderLayerAlone (1, latency);
    ASSERT_GT (clap.getNumSamples(), beats * samplesPerBeat);
    const auto sub = renderLayerAlone (2, latency);
    ASSERT_GT (sub.getNumSamples(), beats * samplesPerBeat);

    // From the second beat on: in this host the first half-second after a state restore is
    // still rendered before the message thread has settled the restored layers.
    for (int beat = 1; beat < beats; ++beat)
    {
        const int onBeat = beat * samplesPerBeat, offBeat = onBeat + samplesPerBeat / 2;
        const bool snare = beat % 2 == 1;
        // The kicks fall on the even beats, the snares on the odd ones, a hat between each.
        EXPECT_EQ (startsAt (clap, onBeat, latency), snare) << "clap at beat " << beat;
        EXPECT_EQ (startsAt (sub, onBeat, latency), ! snare) << "sub at beat " << beat;
        EXPECT_FALSE (startsAt (clap, offBeat, latency)) << "clap on the hat after beat " << beat;
        EXPECT_FALSE (startsAt (sub, offBeat, latency)) << "sub on the hat after beat " << beat;
    }
}
