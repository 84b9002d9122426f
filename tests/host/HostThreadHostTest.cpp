// A host creates, restores, prepares and destroys instances on a thread of its own while JUCE's
// message thread inside the module runs the plug-in's timers (its service routine and the
// parameter tree's flush into the undo history), and several such hosts run side by side. The
// thread sanitizer build (tools/tsan.sh) fails any of these processes that races.

#include "FlacCopy.h"
#include "HostRunner.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"
#include "WorkFolderTest.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <future>

namespace hostthreadhosttest
{

namespace
{
constexpr double rate = 48000.0;

/** A decaying low thump of the given frequency, stereo; every `period` frames when period > 0. */
juce::AudioBuffer<float> thumps (int frames, double hz, int period)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const int t = period > 0 ? i % period : i;
        const auto v = (float) (0.7 * std::exp (-t / 3000.0) * std::sin (juce::MathConstants<double>::twoPi * hz * t / rate));
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    return audio;
}

/** The plug-in's own state: layer 1 holds an embedded one-shot (its file is gone) and answers
    the guide's low hits; the track itself is not heard. */
juce::MemoryBlock stateWithEmbeddedOneShot()
{
    const int frames = 19200;
    const auto flac = pliven::encodeFlac (thumps (frames, 80.0, 0), rate);

    juce::ValueTree params ("PARAMS");
    for (const auto& [id, value] : { std::pair { "l1on", 1.0 }, std::pair { "l1trig", 1.0 }, std::pair { "l1band", 1.0 },
                                     std::pair { "l1play", 3.0 }, std::pair { "l1level", 0.0 }, std::pair { "dry", 0.0 } })
        params.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);

    juce::ValueTree program ("PROGRAM", { { "stepsPerBar", 16 }, { "length", 16 }, { "rate", rate } });
    program.appendChild (juce::ValueTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", "thump" },
                                                     { "hash", "00112233445566778899aabbccddeeff" },
                                                     { "path", "/nowhere/thump.wav" }, { "audio", juce::var (flac) },
                                                     { "start", 0 }, { "end", frames } }),
                         nullptr);
    juce::ValueTree root ("PLIVEN_STATE", { { "version", 3 }, { "preset", "Thump" }, { "userPreset", true }, { "factory", 0 } });
    root.appendChild (params, nullptr);
    root.appendChild (program, nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

class HostThreadHost : public pliventest::WorkFolderTest
{
protected:
    pliventest::ScopedConfigHome config;
};
} // namespace

TEST_F (HostThreadHost, InstancesMadeRestoredAndPreparedOnTheHostsThreadWhileTheTimersRun)
{
    // Every instance also restores the same state as the user's default preset while it is
    // constructed, so the constructor restores on the host's thread too.
    const auto state = stateWithEmbeddedOneShot();
    const auto defaultPreset = config.folder().getChildFile ("Orlenby Audio/Pliven/default.pliven");
    ASSERT_TRUE (defaultPreset.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (defaultPreset.replaceWithData (state.getData(), state.getSize()));
    ASSERT_TRUE (file ("state.pliven").replaceWithData (state.getData(), state.getSize()));
    ASSERT_TRUE (pliventest::writeFloatWav (file ("kicks.wav"), thumps ((int) rate, 55.0, (int) rate / 2), rate));

    struct Run
    {
        const char* bundle;
        juce::String out;
        std::future<pliventest::HostResult> result;
    };
    std::vector<Run> runs;
    for (int process = 0; process < 2; ++process)
        for (const char* bundle : { PLIVEN_EFFECT_BUNDLE, PLIVEN_INSTRUMENT_BUNDLE })
        {
            const bool effect = juce::String (bundle) == PLIVEN_EFFECT_BUNDLE;
            const auto out = file (juce::String (process) + (effect ? "-effect.wav" : "-instrument.wav")).getFullPathName();
            juce::StringArray args { "render", bundle, "--instances", "8", "--state-in", file ("state.pliven").getFullPathName(),
                                     "--out", out, "--playing", "--tempo", "120" };
            if (effect)
                args.addArray ({ "--in", file ("kicks.wav").getFullPathName() });
            else
                args.addArray ({ "--length", "1" });
            runs.push_back ({ bundle, out, std::async (std::launch::async, [args] { return pliventest::runHost (PLIVEN_HOST_TOOL, args, 900000); }) });
        }

    std::map<juce::String, juce::AudioBuffer<float>> firstOutput;
    for (auto& run : runs)
    {
        const auto r = run.result.get();
        ASSERT_EQ (r.exitCode, 0) << run.bundle << "\n" << r.output;

        // Whatever ran beside it, the last instance played its restored session the same way.
        const auto audio = pliventest::readAudioFile (juce::File (run.out));
        ASSERT_EQ (audio.getNumSamples(), (int) rate);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (c, i)));

        const auto [first, inserted] = firstOutput.try_emplace (run.bundle, audio);
        if (inserted)
            continue;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_EQ (audio.getSample (c, i), first->second.getSample (c, i)) << run.bundle << " channel " << c << " sample " << i;
    }
    EXPECT_GT (firstOutput[PLIVEN_EFFECT_BUNDLE].getMagnitude (0, (int) rate), 0.05f) << "the restored one-shot never sounded";
}

} // namespace hostthreadhosttest
