// The state through the real modules, as a host keeps it: saved after a render, restored into a
// new instance and saved again it is the same block, also with embedded samples whose files
// are gone; and the restored sample plays.

#include "FactoryPreset.h"
#include "FlacCopy.h"
#include "PlivenProcessor.h"
#include "ProgramTree.h"
#include "HostRunner.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"
#include "WorkFolderTest.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace statehosttest
{

namespace
{
class StateHost : public pliventest::WorkFolderTest
{
protected:
    pliventest::HostResult host (const juce::StringArray& args) const { return pliventest::runHost (PLIVEN_HOST_TOOL, args); }

    juce::MemoryBlock bytes (const juce::String& name) const
    {
        juce::MemoryBlock block;
        file (name).loadFileAsData (block);
        return block;
    }

    /** Renders `seconds` of the instrument (or the effect on noise) with the state given (if
        any), saving the state afterwards. */
    void render (const char* bundle, const juce::String& stateIn, const juce::String& stateOut, const juce::String& audioOut,
                 const juce::StringArray& extra = {})
    {
        juce::StringArray args { "render", bundle, "--out", path (audioOut), "--state-out", path (stateOut) };
        if (juce::String (bundle) == PLIVEN_EFFECT_BUNDLE)
        {
            if (! file ("in.wav").existsAsFile())
            {
                ASSERT_TRUE (pliventest::writeFloatWav (file ("in.wav"), pliventest::makeNoise (2, 24000, 3, 0.1f), 48000.0));
            }
            args.addArray ({ "--in", path ("in.wav") });
        }
        else
        {
            args.addArray ({ "--length", "1" });
        }
        if (stateIn.isNotEmpty())
            args.addArray ({ "--state-in", path (stateIn) });
        args.addArray (extra);
        const auto r = host (args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
    }

    /** A state block whose layer 1 holds an embedded copy of a click train (its file is gone),
        switched on and playing every step of the pattern. */
    juce::MemoryBlock stateWithEmbeddedSample (juce::MemoryBlock& flac) const
    {
        const int frames = 24000;
        juce::AudioBuffer<float> audio (2, frames);
        audio.clear();
        for (int start = 0; start < frames; start += 6000)
            for (int i = 0; i < 400; ++i)
                for (int c = 0; c < 2; ++c)
                    audio.setSample (c, start + i, 0.8f * std::exp (-i / 80.0f) * std::sin (i * 0.3f));
        flac = pliven::encodeFlac (audio, 48000.0);

        juce::String steps;
        for (int i = 0; i < 64; ++i)
            steps << (i > 0 ? "," : "") << "1:1:1:1.000:0";

        juce::ValueTree params ("PARAMS");
        for (const auto& [id, value] : { std::pair { "l1on", 1.0 }, std::pair { "l1trig", 2.0 }, std::pair { "l1level", 0.0 } })
            params.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);

        juce::ValueTree program ("PROGRAM", { { "stepsPerBar", 16 }, { "length", 16 }, { "rate", 48000.0 } });
        program.appendChild (juce::ValueTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", "clicks" },
                                                         { "hash", "0123456789abcdef0123456789abcdef" },
                                                         { "path", path ("gone/clicks.wav") }, { "audio", juce::var (flac) },
                                                         { "start", 0 }, { "end", frames }, { "sliceMode", 6 }, { "steps", steps } }),
                             nullptr);
        juce::ValueTree root ("PLIVEN_STATE", { { "version", 3 }, { "preset", "Clicks" }, { "userPreset", true }, { "factory", 0 } });
        root.appendChild (params, nullptr);
        root.appendChild (program, nullptr);

        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        root.writeToStream (out);
        out.flush();
        return juce::MemoryBlock (out.getData(), out.getDataSize());
    }

    /** The plug-in's own block inside a host state file (the host keeps it base64-encoded in
        its XML, with the framework's trailer after the tree). */
    juce::MemoryBlock pluginBlock (const juce::String& name) const
    {
        const auto data = bytes (name);
        juce::MemoryBlock block;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                block.fromBase64Encoding (component->getAllSubText());
        return block;
    }

    /** Writes a plug-in block as the host's state file. */
    void writeHostState (const juce::String& name, const juce::MemoryBlock& block) const
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary (state, data);
        ASSERT_TRUE (file (name).replaceWithData (data.getData(), data.getSize()));
    }

    static bool contains (const juce::MemoryBlock& haystack, const juce::MemoryBlock& needle)
    {
        const auto* h = static_cast<const char*> (haystack.getData());
        const auto* n = static_cast<const char*> (needle.getData());
        return std::search (h, h + haystack.getSize(), n, n + needle.getSize()) != h + haystack.getSize();
    }

    static double rms (const juce::AudioBuffer<float>& audio)
    {
        double sum = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
        return std::sqrt (sum / std::max (1, audio.getNumChannels() * audio.getNumSamples()));
    }

    pliventest::ScopedConfigHome config;
};
} // namespace

TEST_F (StateHost, TheStateOfEitherModuleRoundTripsByteForByte)
{
    for (const char* bundle : { PLIVEN_EFFECT_BUNDLE, PLIVEN_INSTRUMENT_BUNDLE })
    {
        render (bundle, {}, "first.bin", "a.wav", { "--set-text", "l2level=-12", "--set-text", "swing=0.25", "--set", "mode=1" });
        render (bundle, "first.bin", "second.bin", "b.wav");
        render (bundle, "second.bin", "third.bin", "c.wav");
        ASSERT_GT (bytes ("first.bin").getSize(), 0u);
        EXPECT_TRUE (bytes ("second.bin") == bytes ("first.bin")) << bundle;
        EXPECT_TRUE (bytes ("third.bin") == bytes ("first.bin")) << bundle;
    }
}

TEST_F (StateHost, AnEmbeddedSampleWithoutItsFileRestoresPlaysAndIsSavedUnchanged)
{
    juce::MemoryBlock flac;
    const auto block = stateWithEmbeddedSample (flac);
    writeHostState ("made.bin", block);

    render (PLIVEN_INSTRUMENT_BUNDLE, "made.bin", "first.bin", "with.wav", { "--playing", "--tempo", "120" });
    render (PLIVEN_INSTRUMENT_BUNDLE, "first.bin", "second.bin", "again.wav", { "--playing", "--tempo", "120" });
    EXPECT_TRUE (contains (pluginBlock ("first.bin"), flac));
    EXPECT_TRUE (bytes ("second.bin") == bytes ("first.bin"));

    // The restored layer sounds, and the session reopened from what the host saved sounds the
    // same; the same state without the copy is a missing file and is silent.
    const auto with = pliventest::readAudioFile (file ("with.wav"));
    EXPECT_GT (rms (with), 0.001);
    const auto again = pliventest::readAudioFile (file ("again.wav"));
    ASSERT_EQ (again.getNumSamples(), with.getNumSamples());
    for (int c = 0; c < with.getNumChannels(); ++c)
        for (int i = 0; i < with.getNumSamples(); ++i)
            ASSERT_EQ (again.getSample (c, i), with.getSample (c, i)) << "channel " << c << " sample " << i;

    auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
    tree.getChildWithName ("PROGRAM").getChild (0).removeProperty ("audio", nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    writeHostState ("bare.bin", juce::MemoryBlock (out.getData(), out.getDataSize()));
    render (PLIVEN_INSTRUMENT_BUNDLE, "bare.bin", "bare-out.bin", "without.wav", { "--playing", "--tempo", "120" });
    EXPECT_LT (rms (pliventest::readAudioFile (file ("without.wav"))), 1.0e-6);
    EXPECT_FALSE (contains (pluginBlock ("bare-out.bin"), flac));
    EXPECT_TRUE (contains (pluginBlock ("bare-out.bin"), juce::MemoryBlock ("gone/clicks.wav", 15))); // kept as the missing file
}

TEST_F (StateHost, AFactoryPresetChosenByTheHostKeepsTheUsersEmbeddedSample)
{
    juce::MemoryBlock flac;
    writeHostState ("mine.bin", stateWithEmbeddedSample (flac));

    const auto r = host ({ "state", PLIVEN_EFFECT_BUNDLE, "--state-in", path ("mine.bin"), "--program", "1",
                           "--out", path ("after.bin") });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto after = pluginBlock ("after.bin");
    const auto root = juce::ValueTree::readFromData (after.getData(), after.getSize());
    EXPECT_EQ (root["preset"].toString(), "Follow - Hit On Every Hit");
    const auto layer = root.getChildWithName ("PROGRAM").getChild (0);
    EXPECT_EQ (layer["hash"].toString(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (layer["name"].toString(), "clicks");
    ASSERT_TRUE (layer["audio"].isBinaryData());
    EXPECT_TRUE (*layer["audio"].getBinaryData() == flac);
    EXPECT_EQ (layer["steps"].toString(), pliven::stepsToText (pliven::factoryPresets()[1].lanes[0].steps));
}

TEST_F (StateHost, HostileStatesLeaveAWorkingPlugin)
{
    juce::MemoryOutputStream hostile;
    hostile.writeString ("PLIVEN_STATE");
    hostile.writeCompressedInt (0);
    hostile.writeCompressedInt (0x7fffffff); // two billion children claimed
    writeHostState ("hostile.bin", juce::MemoryBlock (hostile.getData(), hostile.getDataSize()));

    render (PLIVEN_EFFECT_BUNDLE, {}, "before.bin", "a.wav");
    render (PLIVEN_EFFECT_BUNDLE, "hostile.bin", "after.bin", "b.wav");
    EXPECT_TRUE (bytes ("after.bin") == bytes ("before.bin"));
    const auto out = pliventest::readAudioFile (file ("b.wav"));
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
}

// A preset file holds the plug-in's own bytes, without the host's wrapping: the host hands it
// to the plug-in as its state, and a built-in sound on a layer then answers every guide hit.
TEST_F (StateHost, APresetFileGivenAsTheStateMakesItsLayersAnswerTheGuide)
{
    juce::MemoryBlock preset;
    {
        const juce::ScopedJuceInitialiser_GUI messageThread;
        PlivenProcessor processor (0, 0);
        processor.loadBuiltin (0, 0); // "Click Perc"
        processor.setParamValue ("l1on", 1.0f);
        processor.setParamValue ("l1trig", 1.0f); // rhythm from the guide
        processor.setParamValue ("l1play", 3.0f); // a hit per guide hit
        processor.getStateInformation (preset);
    }
    ASSERT_TRUE (file ("clicks.pliven").replaceWithData (preset.getData(), preset.getSize()));

    juce::AudioBuffer<float> guide (2, 96000);
    guide.clear();
    for (int start = 0; start < guide.getNumSamples(); start += 12000)
        for (int i = 0; i < 2000; ++i)
            for (int c = 0; c < 2; ++c)
                guide.setSample (c, start + i, 0.6f * std::exp (-i / 300.0f) * std::sin (i * 0.05f));
    ASSERT_TRUE (pliventest::writeFloatWav (file ("guide.wav"), guide, 48000.0));

    const auto r = host ({ "render", PLIVEN_EFFECT_BUNDLE, "--in", path ("guide.wav"), "--out", path ("out.wav"),
                           "--state-in", path ("clicks.pliven"), "--state-out", path ("after.bin"),
                           "--tempo", "120", "--playing" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto out = pliventest::readAudioFile (file ("out.wav"));
    double added = 0.0;
    for (int i = 3840; i < out.getNumSamples(); ++i)
        added = std::max (added, (double) std::abs (out.getSample (0, i) - guide.getSample (0, i - 3840)));
    EXPECT_GT (added, 0.05) << "the layer adds nothing to the delayed guide";
    EXPECT_TRUE (contains (pluginBlock ("after.bin"), juce::MemoryBlock ("Click Perc", 10)));
}

// The road of one request: a file loaded into a layer through the processor, saved as a session,
// opened by the host; the layer then sounds on every hit of the guide, on the delayed hit.
TEST_F (StateHost, ALoadedFilePlaysInTimeWithTheGuideInTheHost)
{
    juce::AudioBuffer<float> click (2, 2400);
    for (int i = 0; i < click.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            click.setSample (c, i, 0.7f * std::exp (-i / 200.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
    ASSERT_TRUE (pliventest::writeFloatWav (file ("click.wav"), click, 48000.0));

    juce::MemoryBlock session;
    {
        const juce::ScopedJuceInitialiser_GUI messageThread;
        PlivenProcessor processor (0, 0);
        processor.loadFile (0, file ("click.wav"));
        processor.waitForLoads();
        ASSERT_NE (processor.copyLayer (0).sample, nullptr) << processor.getStatus();
        processor.setParamValue ("l1on", 1.0f);
        processor.setParamValue ("l1trig", 1.0f);
        processor.setParamValue ("l1play", 3.0f);
        processor.getStateInformation (session);
    }
    ASSERT_TRUE (file ("session.pliven").replaceWithData (session.getData(), session.getSize()));

    constexpr int hitSpacing = 12000, latency = 3840;
    juce::AudioBuffer<float> guide (2, 8 * hitSpacing);
    guide.clear();
    for (int start = 0; start < guide.getNumSamples(); start += hitSpacing)
        for (int i = 0; i < 2000; ++i)
            for (int c = 0; c < 2; ++c)
                guide.setSample (c, start + i, 0.6f * std::exp (-i / 300.0f) * std::sin (i * 0.05f));
    ASSERT_TRUE (pliventest::writeFloatWav (file ("guide.wav"), guide, 48000.0));

    const auto r = host ({ "render", PLIVEN_EFFECT_BUNDLE, "--in", path ("guide.wav"), "--out", path ("out.wav"),
                           "--state-in", path ("session.pliven"), "--tempo", "120", "--playing", "--random-blocks", "7" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto out = pliventest::readAudioFile (file ("out.wav"));

    // Where the output first leaves the delayed guide after each hit is where the layer starts:
    // within a few samples of the delayed hit (where the detector puts the start of a burst that
    // rises from zero), and the same on every hit whatever the host's block sizes.
    int firstOffset = 0;
    for (int hit = hitSpacing; hit + hitSpacing <= guide.getNumSamples(); hit += hitSpacing)
    {
        int start = -1;
        for (int i = hit + latency - 480; i < hit + latency + 2400 && start < 0; ++i)
            if (std::abs (out.getSample (0, i) - guide.getSample (0, i - latency)) > 0.01f)
                start = i;
        ASSERT_GE (start, 0) << "no layer sound after the hit at " << hit;
        const int offset = start - (hit + latency);
        EXPECT_LE (std::abs (offset), 8) << "hit at " << hit;
        if (hit == hitSpacing)
            firstOffset = offset;
        EXPECT_EQ (offset, firstOffset) << "hit at " << hit;
    }
}

} // namespace statehosttest
