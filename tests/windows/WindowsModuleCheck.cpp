// Loads the effect module as a Windows host would, through its factory, and checks what every
// Windows user relies on first: the identity, the reported latency, and that INIT passes the
// track through untouched, delayed by exactly that latency.

#include "FactoryInfo.h"
#include "PluginSession.h"

#include <cstdio>

namespace
{
int passed = 0, failed = 0;

void check (bool ok, const juce::String& what)
{
    std::printf ("%s: %s\n", ok ? "ok" : "FAILED", what.toRawUTF8());
    ++(ok ? passed : failed);
}

/** Renders a noise input through the plug-in in blocks of the given size and returns the first
    output sample that differs from the input delayed by the latency, or -1 when none does. */
int firstDifference (juce::AudioPluginInstance& plugin, int latency, int blockSize)
{
    constexpr int total = 48000;
    juce::Random random (7);
    juce::AudioBuffer<float> input (2, total), output (2, total);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            input.setSample (c, i, random.nextFloat() * 1.2f - 0.6f);

    plugin.reset();
    juce::AudioBuffer<float> block (juce::jmax (4, plugin.getTotalNumInputChannels()), blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin (blockSize, total - start);
        block.clear();
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, n);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);
        plugin.processBlock (view, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, view, c, 0, n);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
        {
            const float expected = i < latency ? 0.0f : input.getSample (c, i - latency);
            if (output.getSample (c, i) != expected)
                return i;
        }
    return -1;
}
/** Opens a session of the plug-in's first format, which starts from INIT, handed over as a
    host hands over the component's state. */
void openInitSession (juce::AudioPluginInstance& plugin)
{
    juce::MemoryOutputStream state;
    juce::ValueTree ("PLIVEN_STATE", { { "version", 1 } }).writeToStream (state);
    juce::XmlElement wrapped ("VST3PluginState");
    wrapped.createNewChildElement ("IComponent")->addTextElement (state.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock hostBlock;
    juce::AudioProcessor::copyXmlToBinary (wrapped, hostBlock);
    plugin.setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());
    plivenhost::pumpMessages (200);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::printf ("usage: pliven-windows-check <Orlenby Pliven.vst3>\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const juce::File bundle (juce::String::fromUTF8 (argv[1]));

    try
    {
        const auto factory = plivenhost::readFactoryInfo (bundle);
        check (factory.vendor == "Orlenby Audio", "factory vendor is \"" + factory.vendor + "\"");
        bool named = false;
        for (const auto& c : factory.classes)
            named = named || (c.category == "Audio Module Class" && c.name == "Orlenby PLIVEN");
        check (named, "the audio module class is \"Orlenby PLIVEN\"");

        // Prepared once for the largest block, then fed blocks of every size, as a DAW does.
        constexpr int largestBlock = 4096;
        plivenhost::PluginSession session (plivenhost::findModuleBinary (bundle), 48000.0, largestBlock);
        auto& plugin = session.plugin();
        session.prepare (48000.0, largestBlock);
        openInitSession (plugin);
        check (plugin.getLatencySamples() == 3840,
               "latency at 48 kHz is " + juce::String (plugin.getLatencySamples()) + " samples");

        for (int blockSize : { 1, 7, 64, 512, largestBlock })
        {
            const int at = firstDifference (plugin, 3840, blockSize);
            check (at < 0, "INIT passes the input through bit-exact, 3840 samples late, in blocks of "
                               + juce::String (blockSize)
                               + (at < 0 ? juce::String() : " (first difference at sample " + juce::String (at) + ")"));
        }
    }
    catch (const std::exception& e)
    {
        check (false, juce::String ("the module could not be hosted: ") + e.what());
    }

    std::printf ("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
