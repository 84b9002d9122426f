// The demo through the real effect: the demo state promises a clap on every snare and a sub on
// every kick of the demo guide. Each layer is heard alone (the other layer off, the track's part
// taken away) where the guide's kicks, snares and hats fall.

#include "HostRunner.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"
#include "WorkFolderTest.h"

#include <gtest/gtest.h>

namespace demohosttest
{

namespace
{
constexpr double rate = 48000.0;
constexpr int samplesPerBeat = 24000; // the demo guide's 120 BPM
constexpr int beats = 16;

class DemoHost : public pliventest::WorkFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (WorkFolderTest::SetUp());
        juce::ChildProcess demo;
        ASSERT_TRUE (demo.start (juce::StringArray { PLIVEN_MAKE_DEMO, work.getChildFile ("guide.wav").getFullPathName(),
                                                     work.getChildFile ("state.pliven").getFullPathName() }));
        demo.waitForProcessToFinish (60000);
        ASSERT_EQ (demo.getExitCode(), 0u) << demo.readAllProcessOutput();
    }

    /** The demo with only the given layer on and the track level at 0, rendered with the
        layers level at 1 and at 0. */
    struct Renders
    {
        juce::AudioBuffer<float> layer; // what the layer adds: the first render less the second
        juce::AudioBuffer<float> track; // the second render: the track as the plug-in passes it
        int latency = 0;
    };

    Renders renderLayer (int layer)
    {
        Renders renders;
        for (const juce::String layersLevel : { "1", "0" })
        {
            const auto out = work.getChildFile ("layer" + juce::String (layer) + "-mix" + layersLevel + ".wav");
            juce::StringArray args { "render", PLIVEN_EFFECT_BUNDLE, "--state-in", work.getChildFile ("state.pliven").getFullPathName(),
                                     "--in", work.getChildFile ("guide.wav").getFullPathName(), "--out", out.getFullPathName(),
                                     "--tempo", "120", "--playing", "--set", "dry=0", "--set", "mix=" + layersLevel };
            for (int other = 1; other <= 4; ++other)
                if (other != layer)
                    args.addArray ({ "--set", "l" + juce::String (other) + "on=0" });
            const auto result = pliventest::runHost (PLIVEN_HOST_TOOL, args);
            EXPECT_EQ (result.exitCode, 0) << result.output;
            renders.latency = result.integer ("latency");
            (layersLevel == "1" ? renders.layer : renders.track) = pliventest::readAudioFile (out);
        }
        EXPECT_EQ (renders.layer.getNumSamples(), renders.track.getNumSamples());
        if (renders.layer.getNumSamples() == renders.track.getNumSamples())
            renders.layer.addFrom (0, 0, renders.track, 0, 0, renders.track.getNumSamples(), -1.0f);
        return renders;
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
};
} // namespace

TEST_F (DemoHost, TheClapAnswersEverySnareAndNoHatAndTheSubEveryKick)
{
    const auto clap = renderLayer (1);
    ASSERT_GT (clap.layer.getNumSamples(), beats * samplesPerBeat);
    const auto sub = renderLayer (2);
    ASSERT_GT (sub.layer.getNumSamples(), beats * samplesPerBeat);

    for (int beat = 0; beat < beats; ++beat)
    {
        const int onBeat = beat * samplesPerBeat, offBeat = onBeat + samplesPerBeat / 2;
        const bool snare = beat % 2 == 1;
        // The kicks fall on the even beats, the snares on the odd ones, a hat between each.
        EXPECT_EQ (startsAt (clap.layer, onBeat, clap.latency), snare) << "clap at beat " << beat;
        EXPECT_EQ (startsAt (sub.layer, onBeat, sub.latency), ! snare) << "sub at beat " << beat;
        EXPECT_FALSE (startsAt (clap.layer, offBeat, clap.latency)) << "clap on the hat after beat " << beat;
        EXPECT_FALSE (startsAt (sub.layer, offBeat, sub.latency)) << "sub on the hat after beat " << beat;
    }

    // The track level applies once something of the plug-in has sounded: the track's first kick
    // and hat pass at full level before the first clap, its later hits not at all.
    EXPECT_TRUE (startsAt (clap.track, 0, clap.latency));
    EXPECT_TRUE (startsAt (clap.track, samplesPerBeat / 2, clap.latency));
    EXPECT_FALSE (startsAt (clap.track, 2 * samplesPerBeat, clap.latency));
}

} // namespace demohosttest
