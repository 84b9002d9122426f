// Hostile files through the built effect, in a host process whose address space is held to
// 3 GiB: sessions pointing at the smallest files whose chunk sizes lie, and a session with four
// 30 s copies at 768 kHz. Each restores and renders, and the layers are kept as missing files.

#include "HostRunner.h"
#include "HostileFiles.h"
#include "WavFiles.h"
#include "WorkFolderTest.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace hostilefileshosttest
{

namespace
{
class HostileFilesHost : public pliventest::WorkFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (WorkFolderTest::SetUp());
        ASSERT_TRUE (pliventest::writeFloatWav (file ("in.wav"), pliventest::makeNoise (2, 24000, 5, 0.1f), 48000.0));
    }

    /** A preset file (the plug-in's own state bytes) with the given LAYER elements. */
    void writeSession (const juce::String& name, const juce::Array<juce::ValueTree>& layers) const
    {
        juce::ValueTree program ("PROGRAM");
        for (const auto& layer : layers)
            program.appendChild (layer, nullptr);
        juce::ValueTree root ("PLIVEN_STATE", { { "version", 3 } });
        root.appendChild (program, nullptr);
        juce::MemoryOutputStream out;
        root.writeToStream (out);
        ASSERT_TRUE (file (name).replaceWithData (out.getData(), out.getDataSize()));
    }

    /** Renders the effect on noise from the session, in a host held to 3 GiB of address space. */
    pliventest::HostResult renderCapped (const juce::String& session) const
    {
        juce::StringArray args { "render", PLIVEN_EFFECT_BUNDLE, "--in", path ("in.wav"), "--out", path ("out.wav"),
                                 "--state-in", path (session), "--state-out", path ("after.bin") };
       #if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer reserves far more address space than the cap: the host runs uncapped.
        return pliventest::runHost (PLIVEN_HOST_TOOL, args, 600000);
       #else
        args.insert (0, PLIVEN_HOST_TOOL);
        args.insert (0, "--as=3221225472");
        return pliventest::runHost ("/usr/bin/prlimit", args, 60000);
       #endif
    }

    /** The plug-in's own block inside the state the host saved. */
    juce::MemoryBlock savedPluginBlock() const
    {
        juce::MemoryBlock data, block;
        file ("after.bin").loadFileAsData (data);
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                block.fromBase64Encoding (component->getAllSubText());
        return block;
    }

    /** The "path" of every saved layer, and whether any layer kept a copy. */
    juce::StringArray savedLayerPaths (bool& anyCopy) const
    {
        const auto block = savedPluginBlock();
        const auto program = juce::ValueTree::readFromData (block.getData(), block.getSize()).getChildWithName ("PROGRAM");
        juce::StringArray paths;
        anyCopy = false;
        for (const auto& layer : program)
            if (layer.hasType ("LAYER"))
            {
                paths.add (layer["path"].toString());
                anyCopy = anyCopy || layer.hasProperty ("audio");
            }
        return paths;
    }

    void expectFiniteOutput() const
    {
        const auto out = pliventest::readAudioFile (file ("out.wav"));
        ASSERT_GT (out.getNumSamples(), 0);
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
    }

};
} // namespace

TEST_F (HostileFilesHost, SessionsPointingAtLyingChunksRestoreAndRender)
{
    struct Case { const char* name; juce::MemoryBlock bytes; };
    const Case cases[] = { { "smpl.wav", pliventest::wavWithLyingChunk ("smpl") },
                           { "inst.wav", pliventest::wavWithLyingChunk ("inst") },
                           { "cue.wav", pliventest::wavWithLyingChunk ("cue ") },
                           { "bext.wav", pliventest::wavWithLyingChunk ("bext") },
                           { "rf64.wav", pliventest::rf64WithLyingChunk ("smpl") },
                           { "inst.aiff", pliventest::aiffWithLyingChunk ("INST") } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (pliventest::writeBytes (file (c.name), c.bytes));
        writeSession ("session.pliven", { juce::ValueTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", "hit" },
                                                                       { "path", path (c.name) } }) });
        const auto r = renderCapped ("session.pliven");
        ASSERT_EQ (r.exitCode, 0) << c.name << "\n" << r.output;
        expectFiniteOutput();
        bool anyCopy = false;
        EXPECT_EQ (savedLayerPaths (anyCopy)[0], path (c.name)) << c.name << ": the layer is kept as the missing file";
    }
}

TEST_F (HostileFilesHost, FourCopiesAt768kHzAreLeftOutOfTheRestore)
{
    const auto copy = pliventest::constantFlac (768000, 768000ull * 30, 4096);
    juce::Array<juce::ValueTree> layers;
    for (int slot = 1; slot <= 4; ++slot)
        layers.add (juce::ValueTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", "copy" + juce::String (slot) },
                                                { "hash", "copy" + juce::String (slot) }, { "path", "/nowhere/copy" + juce::String (slot) + ".wav" },
                                                { "audio", juce::var (copy) } }));
    writeSession ("four.pliven", layers);
    ASSERT_LT (file ("four.pliven").getSize(), 1 << 20);

    const auto r = renderCapped ("four.pliven");
    ASSERT_EQ (r.exitCode, 0) << r.output;
    expectFiniteOutput();
    bool anyCopy = true;
    const auto paths = savedLayerPaths (anyCopy);
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ (paths[slot - 1], "/nowhere/copy" + juce::String (slot) + ".wav") << slot;
    EXPECT_FALSE (anyCopy);
}

} // namespace hostilefileshosttest
