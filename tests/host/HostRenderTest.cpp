// Audio through the real modules: the effect's delayed pass-through at any block size, the
// instrument's output, side-chain, MIDI and transport inputs, state out and back in, and the
// host's errors.

#include "DelayedCopy.h"
#include "HostRunner.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"
#include "WorkFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hostrendertest
{

namespace
{
// Every layer off: the effect's output is then the track alone, whatever the start preset loads.
const juce::StringArray layersOff { "--set", "l1on=0", "--set", "l2on=0", "--set", "l3on=0", "--set", "l4on=0" };

// Fixture for every test here: WorkFolderTest supplies file() in a folder of the test's own, and
// the ScopedConfigHome member is built with the fixture, so it lives for the whole test and every
// host run inside it.
class HostRender : public pliventest::WorkFolderTest
{
protected:
    // Runs the host tool built at PLIVEN_HOST_TOOL with the given arguments; tests then read its
    // exitCode, its printed output and named values such as r.integer ("latency") or
    // r["param.0.valueText"].
    pliventest::HostResult host (const juce::StringArray& args) const
    {
        return pliventest::runHost (PLIVEN_HOST_TOOL, args);
    }

    /** Writes noise of the given channels and length at the rate and returns the buffer. */
    juce::AudioBuffer<float> writeNoise (const juce::String& name, int channels, int samples, double rate, juce::int64 seed = 1)
    {
        // Tests that write two files side by side pass different seeds (3 for the track, 4 for the
        // side-chain) so the two buffers are not the same call.
        auto noise = pliventest::makeNoise (channels, samples, seed);
        // EXPECT rather than ASSERT: gtest's fatal assertions only compile in functions returning
        // void, and this one returns the buffer.
        EXPECT_TRUE (pliventest::writeFloatWav (file (name), noise, rate));
        return noise;
    }

    /** Checks out[n + latency] == in[n] bit for bit and silence before the latency. */
    static void expectDelayedCopy (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int latency)
    {
        // Length first, e.g. 12000 input samples with a 3840 latency must give 15840; the ASSERT
        // leaves this helper at once, so the sample check never runs on buffers of the wrong
        // length.
        ASSERT_EQ (out.getNumSamples(), in.getNumSamples() + latency);
        // The helper returns an empty string on a match, otherwise a description of the first
        // mismatch, which is streamed into the failure message.
        const auto difference = pliventest::firstDifferenceFromDelayedCopy (in, out, latency);
        EXPECT_TRUE (difference.isEmpty()) << difference;
    }

    pliventest::ScopedConfigHome config;
};

// One parameterised case: label becomes the test name's suffix, blockArgs are appended to the
// render command to set how audio is cut into blocks, and layout is passed to --layout and picks
// the channel count.
struct BlockCase
{
    const char* label;
    juce::StringArray blockArgs;
    const char* layout;
};

class EffectPassThrough : public HostRender, public ::testing::WithParamInterface<BlockCase>
{
};

TEST_P (EffectPassThrough, OutputIsTheInputDelayedByTheLatencyBitForBit)
{
    const auto& c = GetParam();
    // Only "mono" gives one channel; any other layout string is treated as two.
    const int channels = juce::String (c.layout) == "mono" ? 1 : 2;
    // 12000 samples is 0.25 s at 48 kHz; seed 7 is shared by every block case, so they all render
    // the same input.
    const auto in = writeNoise ("in.wav", channels, 12000, 48000.0, 7);

    // --pad 3840 is the latency the test expects below, and the output carries that many extra
    // samples.
    juce::StringArray args { "render", PLIVEN_EFFECT_BUNDLE, "--in", file ("in.wav").getFullPathName(),
                             "--out", file ("out.wav").getFullPathName(), "--pad", "3840", "--layout", c.layout };
    args.addArray (c.blockArgs);
    // layersOff comes last, after the block flags, so every case renders with all four layers
    // switched off.
    args.addArray (layersOff);
    const auto r = host (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // The reported latency must equal the pad; otherwise the delayed-copy check would compare at
    // the wrong offset.
    ASSERT_EQ (r.integer ("latency"), 3840);

    double rate = 0.0;
    // The file's rate comes back through the pointer and must still be 48 kHz.
    const auto out = pliventest::readAudioFile (file ("out.wav"), &rate);
    EXPECT_EQ (rate, 48000.0);
    ASSERT_EQ (out.getNumChannels(), channels);
    expectDelayedCopy (in, out, 3840);
}

// The cases cover single-sample blocks, odd sizes 7 and 333, powers of two up to 4096, and
// --random-blocks runs with two --max-block caps. The lambda turns each label into the test's
// name, so labels must stay unique and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P (
    BlockSizes, EffectPassThrough,
    ::testing::Values (BlockCase { "block1", { "--block", "1" }, "stereo" },
                       BlockCase { "block7", { "--block", "7" }, "stereo" },
                       BlockCase { "block64", { "--block", "64" }, "stereo" },
                       BlockCase { "block512", { "--block", "512" }, "stereo" },
                       BlockCase { "block4096", { "--block", "4096" }, "stereo" },
                       BlockCase { "random1", { "--random-blocks", "1", "--max-block", "2048" }, "stereo" },
                       BlockCase { "random99", { "--random-blocks", "99", "--max-block", "16" }, "stereo" },
                       BlockCase { "monoBlock333", { "--block", "333" }, "mono" },
                       BlockCase { "monoRandom5", { "--random-blocks", "5" }, "mono" },
                       BlockCase { "onCallingThread", { "--block", "128", "--no-pump" }, "stereo" }),
    [] (const auto& p) { return std::string (p.param.label); });

// At 96 kHz the latency doubles in samples: 7680 = 0.08 s × 96000, against 3840 at 48 kHz, so a
// latency fixed in samples would fail here.
TEST_F (HostRender, EffectLatencyFollowsTheFileRate)
{
    const auto in = writeNoise ("in.wav", 2, 5000, 96000.0);
    juce::StringArray args { "render", PLIVEN_EFFECT_BUNDLE, "--in", file ("in.wav").getFullPathName(),
                             "--out", file ("out.wav").getFullPathName(), "--pad", "7680", "--block", "256" };
    args.addArray (layersOff);
    const auto r = host (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r.integer ("latency"), 7680);
    expectDelayedCopy (in, pliventest::readAudioFile (file ("out.wav")), 7680);
}

// A stereo side-chain feeds a mono track: the output must stay one channel and be exactly the
// track delayed by 3840 samples, with nothing from side.wav in it.
TEST_F (HostRender, EffectWithSideChainStillPassesTheTrack)
{
    const auto in = writeNoise ("in.wav", 1, 6000, 48000.0, 3);
    writeNoise ("side.wav", 2, 6000, 48000.0, 4);
    juce::StringArray args { "render", PLIVEN_EFFECT_BUNDLE, "--in", file ("in.wav").getFullPathName(),
                             "--out", file ("out.wav").getFullPathName(), "--layout", "mono", "--sidechain",
                             file ("side.wav").getFullPathName(), "--pad", "3840", "--block", "100" };
    args.addArray (layersOff);
    const auto r = host (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto out = pliventest::readAudioFile (file ("out.wav"));
    ASSERT_EQ (out.getNumChannels(), 1);
    expectDelayedCopy (in, out, 3840);
}

TEST_F (HostRender, InstrumentRendersFiniteStereoWithMidiAndARunningTransport)
{
    // A one-bar MIDI file: four quarter notes at 120 bpm.
    juce::MidiMessageSequence track;
    for (int beat = 0; beat < 4; ++beat)
    {
        // With 480 ticks per quarter note, note 60 + beat starts on each beat (0, 480, 960, 1440
        // ticks) and stops 240 ticks, half a beat, later.
        track.addEvent (juce::MidiMessage::noteOn (1, 60 + beat, (juce::uint8) 100), beat * 480.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60 + beat), beat * 480.0 + 240.0);
    }
    // Links each note-off to its note-on in the sequence before it is written.
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    {
        juce::FileOutputStream stream (file ("notes.mid"));
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (midi.writeTo (stream));
    }

    // 2.5 s at 44100 Hz is 110250 samples, the length asserted below; 120 bpm plus --playing gives
    // the instrument a running transport.
    const auto r = host ({ "render", PLIVEN_INSTRUMENT_BUNDLE, "--length", "2.5", "--rate", "44100",
                           "--midi", file ("notes.mid").getFullPathName(), "--tempo", "120", "--playing",
                           "--random-blocks", "11", "--out", file ("out.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // The instrument reports no latency, so the output is exactly the requested length with no
    // padding.
    EXPECT_EQ (r.integer ("latency"), 0);
    const auto out = pliventest::readAudioFile (file ("out.wav"));
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), 110250);
    // Every sample must be finite and within ±4; the wide bound catches blow-ups without fixing
    // the instrument's level.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (! std::isfinite (out.getSample (c, i)) || std::abs (out.getSample (c, i)) > 4.0f)
                FAIL() << "sample " << i << " of channel " << c << " is " << out.getSample (c, i);
}

TEST_F (HostRender, StateSavedAfterARenderRestoresTheParameters)
{
    writeNoise ("in.wav", 2, 2000, 48000.0);
    // --set-text gives a parameter as its displayed text and --set as a normalised value;
    // --state-out writes the state after the render.
    auto r = host ({ "render", PLIVEN_EFFECT_BUNDLE, "--in", file ("in.wav").getFullPathName(),
                     "--out", file ("out.wav").getFullPathName(), "--set-text", "l2level=-12",
                     "--set-text", "swing=0.25", "--set", "mode=1", "--state-out", file ("state.bin").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    ASSERT_GT (file ("state.bin").getSize(), 0);

    // --no-factory is passed so the values shown come from state.bin; indices 0, 5 and 46 are
    // mode, swing and L2 Level.
    r = host ({ "info", PLIVEN_EFFECT_BUNDLE, "--no-factory", "--state-in", file ("state.bin").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r["param.0.valueText"], "FILL");        // mode, normalised 1
    EXPECT_EQ (r["param.5.valueText"], "62%");         // swing 0.25
    EXPECT_EQ (r["param.46.name"], "L2 Level");
    EXPECT_EQ (r["param.46.valueText"], "-12.0 dB");

    // The state command writes the same parameters without rendering.
    r = host ({ "state", PLIVEN_EFFECT_BUNDLE, "--state-in", file ("state.bin").getFullPathName(),
                "--out", file ("again.bin").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    r = host ({ "info", PLIVEN_EFFECT_BUNDLE, "--no-factory", "--state-in", file ("again.bin").getFullPathName() });
    EXPECT_EQ (r["param.46.valueText"], "-12.0 dB");
}

TEST_F (HostRender, ChoosingInitFromTheHostGivesBackTheDelayedTrack)
{
    // A hit every quarter second: the start preset answers each with a rim, INIT with nothing.
    juce::AudioBuffer<float> in (2, 48000);
    in.clear();
    // A hit every 12000 samples (0.25 s at 48 kHz), four in one second, each 2000 samples long and
    // decaying with a 300-sample time constant.
    for (int start = 0; start < in.getNumSamples(); start += 12000)
        for (int i = 0; i < 2000; ++i)
            for (int c = 0; c < 2; ++c)
                in.setSample (c, start + i, 0.6f * std::exp (-i / 300.0f) * std::sin (i * 0.05f));
    ASSERT_TRUE (pliventest::writeFloatWav (file ("in.wav"), in, 48000.0));

    // Every call writes and reads the same out.wav, so each render overwrites the previous one;
    // started is read in full before the second call.
    const auto render = [this] (const juce::StringArray& extra)
    {
        juce::StringArray args { "render", PLIVEN_EFFECT_BUNDLE, "--in", file ("in.wav").getFullPathName(),
                                 "--out", file ("out.wav").getFullPathName(), "--pad", "3840", "--tempo", "120", "--playing" };
        args.addArray (extra);
        const auto r = host (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return pliventest::readAudioFile (file ("out.wav"));
    };

    const auto started = render ({});
    ASSERT_EQ (started.getNumSamples(), in.getNumSamples() + 3840);
    float added = 0.0f;
    // Largest difference on channel 0 between the delayed output and the input; it must exceed
    // 0.01 or the INIT check below would pass even if --program had no effect.
    for (int i = 0; i < in.getNumSamples(); ++i)
        added = std::max (added, std::abs (started.getSample (0, i + 3840) - in.getSample (0, i)));
    ASSERT_GT (added, 0.01f) << "the start preset adds nothing, so INIT would show nothing";

    // --program 0 is the INIT program; with it the output must be the track alone, delayed by 3840
    // samples.
    expectDelayedCopy (in, render ({ "--program", "0" }), 3840);
}

TEST_F (HostRender, CorruptStateNeitherCrashesNorChangesTheParameters)
{
    juce::MemoryBlock junk;
    juce::Random random (5);
    // Each pass grows the block by one byte, then overwrites that byte with a random one; the
    // fixed seed 5 gives the same 3000 bytes on every run.
    for (int i = 0; i < 3000; ++i)
        junk.append (&i, 1), static_cast<char*> (junk.getData())[i] = (char) random.nextInt (256);
    ASSERT_TRUE (file ("junk.bin").replaceWithData (junk.getData(), junk.getSize()));
    // A zero-byte state file, the second corrupt case.
    ASSERT_TRUE (file ("empty.bin").create().wasOk());

    // A run without any state gives the values to compare against.
    const auto fresh = host ({ "info", PLIVEN_EFFECT_BUNDLE, "--no-factory" });
    ASSERT_EQ (fresh.exitCode, 0) << fresh.output;
    for (const char* name : { "junk.bin", "empty.bin" })
    {
        const auto r = host ({ "info", PLIVEN_EFFECT_BUNDLE, "--no-factory", "--state-in", file (name).getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << name << "\n" << r.output;
        // Param 24 must show the same text as the fresh run, so neither file changed it.
        EXPECT_EQ (r["param.24.valueText"], fresh["param.24.valueText"]) << name; // L1 Level
    }
}

TEST_F (HostRender, BadRequestsFailWithAMessageAndNonZeroExit)
{
    writeNoise ("in.wav", 2, 100, 48000.0);
    const auto in = file ("in.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();
    // Each row holds a command line and a piece of text that the host's output must contain.
    const struct
    {
        juce::StringArray args;
        const char* message;
    } cases[] {
        { { "render", PLIVEN_EFFECT_BUNDLE, "--in", file ("missing.wav").getFullPathName(), "--out", out }, "cannot read the audio file" },
        { { "render", PLIVEN_EFFECT_BUNDLE, "--in", in }, "needs --out" },
        { { "render", PLIVEN_EFFECT_BUNDLE, "--in", in, "--out", out, "--block", "0" }, "block sizes" },
        { { "render", PLIVEN_EFFECT_BUNDLE, "--in", in, "--out", out, "--set", "nosuch=0.5" }, "known parameter" },
        { { "render", PLIVEN_EFFECT_BUNDLE, "--in", in, "--out", out, "--set", "mix=7" }, "normalised value" },
        { { "render", PLIVEN_EFFECT_BUNDLE, "--in", in, "--out", out, "--layout", "quad" }, "unknown layout" },
        { { "render", PLIVEN_EFFECT_BUNDLE, "--in", in, "--out", out, "--midi", in }, "cannot read the MIDI file" },
        { { "render", PLIVEN_EFFECT_BUNDLE, "--in", in, "--out", out, "--state-in", file ("none.bin").getFullPathName() }, "cannot read the state file" },
        { { "render", PLIVEN_INSTRUMENT_BUNDLE, "--length", "1", "--out", out, "--sidechain", in }, "no side-chain" },
        { { "info", PLIVEN_EFFECT_BUNDLE, "--bogus", "1" }, "has no option --bogus" },
        { { "frobnicate", PLIVEN_EFFECT_BUNDLE }, "unknown command" },
    };
    // EXPECT, not ASSERT, so every case runs even after one fails; the joined arguments name the
    // failing case.
    for (const auto& c : cases)
    {
        const auto r = host (c.args);
        EXPECT_NE (r.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << r.output;
    }
}
} // namespace

} // namespace hostrendertest
