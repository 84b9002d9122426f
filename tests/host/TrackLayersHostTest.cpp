// The track as a layer, ROLL and FILL through the real effect module: states written by the
// processor, a generated guide rendered by the test host with a running (or looping)
// transport, and the output checked where a musician would hear it.

#include "Correlation.h"
#include "PlivenProcessor.h"
#include "HostRunner.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"
#include "WorkFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tracklayershosttest
{

namespace
{
constexpr double rate = 48000.0;
constexpr int beat = 24000;         // 120 BPM
constexpr int sixteenth = beat / 4;
constexpr int latency = 3840;

/** A kick that starts at full level: a 90 Hz cosine under a 30 ms decay. */
void addKick (juce::AudioBuffer<float>& audio, int at, float level = 0.7f)
{
    for (int i = 0; i < (int) (0.15 * rate) && at + i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.addSample (c, at + i, level * (float) (std::cos (2.0 * M_PI * 90.0 * i / rate) * std::exp (-i / (0.03 * rate))));
}

juce::AudioBuffer<float> kicksOnBeats (int beats)
{
    juce::AudioBuffer<float> audio (2, beats * beat);
    audio.clear();
    for (int b = 0; b < beats; ++b)
        addKick (audio, b * beat);
    return audio;
}

/** The onsets of a signal that is silent between its sounds: the first sample above 1e-5 after
    at least 4 ms below 1e-6. */
std::vector<int> onsets (const juce::AudioBuffer<float>& out)
{
    std::vector<int> found;
    int quiet = 0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const float x = std::abs (out.getSample (0, i));
        if (x > 1.0e-5f && quiet >= (int) (0.004 * rate))
            found.push_back (i);
        quiet = x <= 1.0e-6f ? quiet + 1 : 0;
    }
    return found;
}

class TrackLayersHost : public pliventest::WorkFolderTest
{
protected:
    /** A state of the effect with every layer off and the track level at 0 once something
        sounds, then whatever setUp changes. */
    juce::File writeState (const juce::String& name, const std::function<void (PlivenProcessor&)>& setUp) const
    {
        PlivenProcessor p (1, 0);
        for (const char* id : { "l1on", "l2on", "l3on", "l4on", "dry", "humanize" })
            p.setParamValue (id, 0.0f);
        setUp (p);
        juce::MemoryBlock block;
        p.getStateInformation (block);
        EXPECT_TRUE (file (name).replaceWithData (block.getData(), block.getSize()));
        return file (name);
    }

    /** Renders the guide through the effect with the state, at 120 BPM with the transport
        running; returns the output with the latency taken off (aligned with the input). */
    juce::AudioBuffer<float> render (const juce::File& state, const juce::AudioBuffer<float>& guide,
                                     const juce::StringArray& extra = {}, const juce::String& out = "out.wav") const
    {
        EXPECT_TRUE (pliventest::writeFloatWav (file ("guide.wav"), guide, rate));
        juce::StringArray args { "render", PLIVEN_EFFECT_BUNDLE, "--in", file ("guide.wav").getFullPathName(),
                                 "--out", file (out).getFullPathName(), "--state-in", state.getFullPathName(),
                                 "--tempo", "120", "--playing", "--pad", juce::String (latency), "--block", "512" };
        args.addArray (extra);
        const auto r = pliventest::runHost (PLIVEN_HOST_TOOL, args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (r.integer ("latency"), latency);
        auto audio = pliventest::readAudioFile (file (out));
        juce::AudioBuffer<float> aligned (audio.getNumChannels(), std::max (0, audio.getNumSamples() - latency));
        for (int c = 0; c < audio.getNumChannels(); ++c)
            aligned.copyFrom (c, 0, audio, c, latency, aligned.getNumSamples());
        return aligned;
    }

    static float peak (const juce::AudioBuffer<float>& audio, int from, int to)
    {
        return audio.getMagnitude (0, std::max (0, from), std::max (0, std::min (to, audio.getNumSamples()) - std::max (0, from)));
    }

    /** ROLL's ghost onsets per sixteenth of the bar over bars 1 to 3, checking that each lies
        within 1 ms of its (swung) grid point. */
    static std::map<int, int> ghostsPerSixteenth (const juce::AudioBuffer<float>& out, int swingSamples)
    {
        std::map<int, int> count;
        for (const int at : onsets (out))
        {
            if (at < 4 * beat || at >= 16 * beat)
                continue;
            const int n = (int) std::lround ((double) at / sixteenth);
            const int grid = n * sixteenth + ((n & 1) != 0 ? swingSamples : 0);
            const int nearest = std::abs (at - grid) <= std::abs (at - n * sixteenth) ? grid : n * sixteenth;
            EXPECT_LE (std::abs (at - nearest), (int) (0.001 * rate)) << "onset at " << at;
            ++count[n % 16];
        }
        return count;
    }

    pliventest::ScopedConfigHome config;
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F (TrackLayersHost, SelfHitReplaysEachHitFromItsOnsetAndDiesWithin35Ms)
{
    const auto state = writeState ("self.bin", [] (PlivenProcessor& p)
    {
        p.setSelf (0);
        for (const auto& [id, value] : { std::pair { "l1on", 1.0f }, { "l1trig", 1.0f }, { "l1play", 3.0f }, { "l1length", 0.05f } })
            p.setParamValue (id, value);
    });
    const auto guide = kicksOnBeats (8);
    const auto out = render (state, guide);

    for (int b = 2; b < 8; ++b)
    {
        const int onset = b * beat;
        const float level = peak (out, onset, onset + (int) (0.01 * rate));
        ASSERT_GT (level, 0.05f) << "beat " << b;
        EXPECT_LT (peak (out, onset - 480, onset - 8), 1.0e-6f) << "beat " << b << ": the replay came early";
        // The replay is the kick itself, from its onset: the output follows the input there.
        EXPECT_GT (pliventest::normalisedCorrelation ([&] (int i) { return out.getSample (0, onset + i); },
                                                      [&] (int i) { return guide.getSample (0, onset + i); }, 480),
                   0.95) << "beat " << b;
        EXPECT_LT (peak (out, onset + (int) (0.035 * rate), onset + beat - 8), 0.001f * level) << "beat " << b;
    }
}

TEST_F (TrackLayersHost, RollPlacesGhostsOnTheStylesSixteenths)
{
    struct Case { const char* label; float style, roll; int perBar; int swing; };
    for (const auto c : { Case { "Tight, roll 1", 0, 1.0f, 12, 0 }, Case { "Tight, roll 0.5", 0, 0.5f, 10, 0 },
                          Case { "Swing, roll 1", 1, 1.0f, 12, (int) (0.22 * sixteenth) } })
    {
        const auto state = writeState (juce::String ("roll") + c.label + ".bin", [&] (PlivenProcessor& p)
        {
            for (const auto& [id, value] : { std::pair { "mode", 1.0f }, { "rollStyle", c.style }, { "roll", c.roll },
                                             { "rollDecay", 0.0f } })
                p.setParamValue (id, value);
        });
        const auto out = render (state, kicksOnBeats (17));
        const auto count = ghostsPerSixteenth (out, c.swing);
        int total = 0;
        for (const auto& [s, n] : count)
        {
            EXPECT_NE (s % 4, 0) << c.label << ": a ghost on the beat";
            total += n;
        }
        EXPECT_EQ (total, 3 * c.perBar) << c.label;
    }
}

TEST_F (TrackLayersHost, HumanizedRollRepeatsOnEveryRenderAndEveryLoopPass)
{
    const auto state = writeState ("human.bin", [] (PlivenProcessor& p)
    {
        for (const auto& [id, value] : { std::pair { "mode", 1.0f }, { "roll", 1.0f }, { "humanize", 1.0f },
                                         { "rollDecay", 0.0f }, { "seed", 17.0f } })
            p.setParamValue (id, value);
    });
    const auto guide = kicksOnBeats (16);
    const auto first = render (state, guide, {}, "first.wav");
    const auto second = render (state, guide, {}, "second.wav");
    ASSERT_EQ (first.getNumSamples(), second.getNumSamples());
    for (int i = 0; i < first.getNumSamples(); ++i)
        ASSERT_EQ (first.getSample (0, i), second.getSample (0, i)) << "sample " << i;

    // The host loops bars 1 and 2; the second pass (same guide) repeats the first once the
    // first pass had its ghosts (and the track level went down), and some ghosts were delayed.
    const auto looped = render (state, guide, { "--loop-beats", "8" }, "looped.wav");
    int delayed = 0;
    for (const int at : onsets (looped))
        delayed += at < 8 * beat && at % sixteenth != 0 ? 1 : 0;
    EXPECT_GT (delayed, 4);
    for (int i = 2 * beat; i < 8 * beat - latency; ++i)
        ASSERT_NEAR (looped.getSample (0, 8 * beat + i), looped.getSample (0, i), 1.0e-6f) << "sample " << i;
}

TEST_F (TrackLayersHost, FillGateTapeStopAndWholeLoopOnTheDelayedTrack)
{
    const auto fill = [&] (const juce::String& name, pliven::FillSegment segment, float fillLength, bool wholeLoop = false,
                           float amount = 1.0f)
    {
        return writeState (name, [&] (PlivenProcessor& p)
        {
            for (const auto& [id, value] : { std::pair { "mode", 2.0f }, { "fillCycle", 0.0f }, { "fillLength", fillLength },
                                             { "fillAll", wholeLoop ? 1.0f : 0.0f }, { "fillAmount", amount } })
                p.setParamValue (id, value);
            p.editPattern ([&] (pliven::Pattern&, auto&, pliven::FillProgram& program)
                           {
                               program.count = 1;
                               program.segments[0] = segment;
                           }, false);
        });
    };
    auto noise = pliventest::makeNoise (2, 12 * beat, 9, 0.3f);

    // GATE row 0 over the last beat: the other beats bit-exact, sixteenths 2 and 4 silenced.
    {
        const auto out = render (fill ("gate.bin", { pliven::fillGate, 0.0f, 0.0f }, 0.0f), noise, {}, "gate.wav");
        for (int bar = 0; bar < 3; ++bar)
        {
            const int start = bar * 4 * beat;
            for (int c = 0; c < 2; ++c)
                for (int i = start + 240; i < start + 3 * beat; ++i)
                    ASSERT_EQ (out.getSample (c, i), noise.getSample (c, i)) << "bar " << bar << " sample " << i;
            for (int s = 0; s < 4; ++s)
            {
                const float level = peak (out, start + 3 * beat + s * sixteenth + (int) (0.012 * rate), start + 3 * beat + (s + 1) * sixteenth);
                if (s % 2 == 0)
                    EXPECT_GT (level, 0.2f) << "bar " << bar << " sixteenth " << s;
                else
                    EXPECT_LT (level, 0.001f) << "bar " << bar << " sixteenth " << s;
            }
        }
    }

    // TAPE STOP over the last beat of a steady track: the last tenth fades linearly to silence.
    {
        juce::AudioBuffer<float> steady (2, 12 * beat);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (steady.getWritePointer (c), 0.5f, steady.getNumSamples());
        const auto out = render (fill ("tape.bin", { pliven::fillTapeStop, 0.0f, 0.0f }, 0.0f), steady, {}, "tape.wav");
        const int start = 4 * beat + 3 * beat;
        for (const double x : { 0.5, 0.9, 0.92, 0.95, 0.98 })
            EXPECT_NEAR (out.getSample (0, start + (int) (x * beat)), 0.5 * (x > 0.9 ? (1.0 - x) * 10.0 : 1.0), 2e-3) << x;
    }

    // Whole loop at amount 0: the track passes through untouched.
    {
        const auto out = render (fill ("whole.bin", { pliven::fillReverse, 1.0f, 0.0f }, 2.0f, true, 0.0f), noise, {}, "whole.wav");
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), noise.getSample (c, i)) << "sample " << i;
    }
}

TEST_F (TrackLayersHost, AStateWithAHostileFillProgramRendersFiniteAudioAtEveryOperation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[][2] { { nan, nan }, { 1.0e30f, -1.0e30f }, { -7.0f, -0.3f } };
    for (const auto& v : values)
    {
        const auto state = writeState ("hostile.bin", [&] (PlivenProcessor& p)
        {
            for (const auto& [id, value] : { std::pair { "mode", 2.0f }, { "fillCycle", 0.0f }, { "fillLength", 2.0f } })
                p.setParamValue (id, value);
            p.editPattern ([&] (pliven::Pattern&, auto&, pliven::FillProgram& program)
                           {
                               program.count = 12;
                               for (int op = 0; op < 12; ++op)
                                   program.segments[(size_t) op] = { (uint8_t) op, v[0], v[1] };
                           }, false);
        });
        const auto out = render (state, pliventest::makeNoise (2, 9 * beat, 4, 0.4f), {}, "hostile.wav");
        ASSERT_GT (out.getNumSamples(), 0);
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (! std::isfinite (out.getSample (c, i)) || std::abs (out.getSample (c, i)) > 1.0f)
                    FAIL() << "a " << v[0] << " b " << v[1] << ": sample " << i << " is " << out.getSample (c, i);
    }
}
} // namespace

} // namespace tracklayershosttest
