#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace plivenhost
{
/** Runs the message loop on this (the message) thread for about the given time. The plug-in's
    timers and the host's asynchronous notices (latency, parameter changes) arrive through it. */
void pumpMessages (int milliseconds);

/** One plug-in instance created from a bundle through JUCE's VST3 hosting, as a DAW creates it. */
class PluginSession
{
public:
    PluginSession (const juce::File& bundle, double rate, int blockSize);
    ~PluginSession();

    juce::AudioPluginInstance& plugin() { return *instance; }
    const juce::PluginDescription& description() const { return desc; }
    bool isInstrument() { return desc.isInstrument || plugin().getBusCount (true) == 0; }

    /** Sets the main buses to mono or stereo (effect: input and output; instrument: output)
        and enables the side-chain with the given channel count (0 leaves it off). */
    void setLayout (const juce::String& layoutName, int sidechainChannels);

    /** The setup options shared by every command: --state-in, --program, --set, --set-text. */
    void applySetup (const CommandLine& args);

    void prepare (double rate, int maxBlockSize);

    void loadState (const juce::File& file);
    void saveState (const juce::File& file);

    /** Finds a parameter by our string ID (as the VST3 client hashes it), by the VST3 number,
        or by its name. */
    juce::AudioProcessorParameter* findParameter (const juce::String& key);

    /** The VST3 parameter number JUCE's client gives to one of our string IDs. */
    static juce::uint32 vstIdForParameterId (const juce::String& paramId);

private:
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription desc;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

juce::AudioChannelSet channelSetNamed (const juce::String& name);
} // namespace plivenhost
