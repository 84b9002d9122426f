/*
 * Wraps one VST3 plug-in instance for the host commands. The constructor creates the instance from
 * the first plug-in type found in a bundle. setLayout and applySetup then configure its buses,
 * state, program and parameters, prepare readies it for playback, and the destructor releases it.
 * Nearly every step ends with pumpMessages, because the plug-in's timers and the host's
 * asynchronous notices arrive through the message queue that this thread dispatches itself.
 * findParameter resolves the keys given to --set and --set-text.
 */
#include "PluginSession.h"
#include "FactoryInfo.h"

#include <algorithm>

namespace juce
{
// JUCE's Linux message queue; its modal loop helpers are compiled out, so the host pumps it itself.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace plivenhost
{
namespace
{
// A build slowed by a sanitizer needs longer for the same ticks and repaints; the script that
// runs it says how much longer.
double waitScale()
{
    // The value is read once per process and kept in a function-local static. It is clamped to
    // 1..50: an unset variable gives 1, and a value below 1 is raised to 1. For example, 3 makes
    // pumpMessages (100) run for about 300 ms.
    static const double scale = std::clamp (
        juce::SystemStats::getEnvironmentVariable ("PLIVEN_HOST_WAIT_SCALE", "1").getDoubleValue(), 1.0, 50.0);
    return scale;
}
} // namespace

void pumpMessages (int milliseconds)
{
    // The deadline is fixed before the first dispatch. Because this is a do-while loop, a call
    // with 0 ms still dispatches at least once.
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds * waitScale();
    do
    {
        // When nothing is queued, the call returns false and the loop sleeps for 1 ms, so an idle
        // wait does not spin a core.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    while (juce::Time::getMillisecondCounterHiRes() < end);
}

// Only these two names are accepted. Any other text throws with the list of valid names.
juce::AudioChannelSet channelSetNamed (const juce::String& name)
{
    if (name == "mono")
        return juce::AudioChannelSet::mono();
    if (name == "stereo")
        return juce::AudioChannelSet::stereo();
    throw HostError (("unknown layout \"" + name + "\" (use mono or stereo)").toStdString());
}

PluginSession::PluginSession (const juce::File& bundle, double rate, int blockSize)
{
    if (! bundle.exists())
        throw HostError (("no such bundle: " + bundle.getFullPathName()).toStdString());

    // The format manager takes ownership of the format through addFormat, and the raw pointer
    // stays usable for the scan just below.
    auto* vst3 = new juce::VST3PluginFormat();
    formats.addFormat (vst3);

    juce::OwnedArray<juce::PluginDescription> found;
    vst3->findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
        throw HostError (("the VST3 hosting found no plug-in in " + bundle.getFullPathName()).toStdString());
    // Only the first plug-in type found is used, so a bundle holding several classes always yields
    // its first.
    desc = *found.getFirst();

    juce::String error;
    instance = formats.createPluginInstance (desc, rate, blockSize, error);
    if (instance == nullptr)
        throw HostError (("cannot create the plug-in: " + error).toStdString());
    // A short pump lets messages and timers posted by the new instance run before the caller
    // configures it.
    pumpMessages (20);
}

PluginSession::~PluginSession()
{
    if (instance != nullptr)
    {
        // The instance is deactivated before it is destroyed. The pump afterwards runs while this
        // session's format manager still exists, because members are destroyed only after this
        // body.
        instance->releaseResources();
        instance.reset();
    }
    pumpMessages (10);
}

void PluginSession::setLayout (const juce::String& layoutName, int sidechainChannels)
{
    // Starting from the current layout keeps every bus that is not named here unchanged.
    auto layout = instance->getBusesLayout();
    if (layoutName.isNotEmpty())
    {
        const auto set = channelSetNamed (layoutName);
        if (! layout.outputBuses.isEmpty())
            layout.outputBuses.getReference (0) = set;
        // An instrument's first input bus, if it has one, is left as it is; only effects apply the
        // named set on input.
        if (! layout.inputBuses.isEmpty() && ! isInstrument())
            layout.inputBuses.getReference (0) = set;
    }
    if (sidechainChannels > 0)
    {
        // The side-chain is taken to be input bus 1, so a plug-in with fewer than two input buses
        // cannot take one. A count of 1 gives mono, and 2 or more gives stereo.
        if (layout.inputBuses.size() < 2)
            throw HostError ("the plug-in has no side-chain bus");
        layout.inputBuses.getReference (1) = sidechainChannels == 1 ? juce::AudioChannelSet::mono()
                                                                    : juce::AudioChannelSet::stereo();
    }
    // Nothing in this method touches the instance before this single call.
    if (! instance->setBusesLayout (layout))
        throw HostError ("the plug-in refused the bus layout");
}

void PluginSession::applySetup (const CommandLine& args)
{
    // State is loaded first, then the program, then --set and --set-text. Parameter overrides
    // therefore land after both, and the 100 ms pump lets the program change take effect before
    // they do.
    if (args.has ("--state-in"))
        loadState (args.file ("--state-in"));

    if (args.has ("--program"))
    {
        instance->setCurrentProgram (args.integer ("--program", 0));
        pumpMessages (100); // the plug-in applies a host program change on its next service tick
    }

    for (const auto& assignment : args.all ("--set"))
    {
        // Without an '=', the key becomes the whole text, so the containsChar check rejects it.
        // The value must be normalised to 0..1 (0.5 is halfway), and NaN or infinity fails
        // isfinite.
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        auto* p = findParameter (key);
        if (p == nullptr || ! assignment.containsChar ('='))
            throw HostError (("--set needs id=normalised value with a known parameter: " + assignment).toStdString());
        const auto value = valueText.getFloatValue();
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            throw HostError (("--set takes a normalised value from 0 to 1: " + assignment).toStdString());
        p->beginChangeGesture();
        p->setValueNotifyingHost (value);
        p->endChangeGesture();
    }

    for (const auto& assignment : args.all ("--set-text"))
    {
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        auto* p = findParameter (key);
        if (p == nullptr || ! assignment.containsChar ('='))
            throw HostError (("--set-text needs id=text with a known parameter: " + assignment).toStdString());
        // The plug-in converts the text to a normalised value itself, so the accepted units and
        // value names follow its own display format.
        const auto value = p->getValueForText (assignment.fromFirstOccurrenceOf ("=", false, false).trim());
        p->beginChangeGesture();
        p->setValueNotifyingHost (value);
        p->endChangeGesture();
    }
    pumpMessages (20);
}

void PluginSession::prepare (double rate, int maxBlockSize)
{
    instance->setRateAndBufferSizeDetails (rate, maxBlockSize);
    instance->prepareToPlay (rate, maxBlockSize);
    // The plug-in reports a changed latency through an asynchronous restart notice.
    pumpMessages (50);
}

void PluginSession::loadState (const juce::File& file)
{
    juce::MemoryBlock data;
    // An empty file is accepted and passes an empty block. Only a missing file, or a failed read
    // of a non-empty one, throws.
    if (! file.existsAsFile() || (file.getSize() > 0 && ! file.loadFileAsData (data)))
        throw HostError (("cannot read the state file " + file.getFullPathName()).toStdString());

    // A file this host saved carries JUCE's VST3 host wrapping; anything else is taken as the
    // plug-in's own state (a preset file) and handed to its component as a DAW would.
    if (juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()) == nullptr)
    {
        // The raw bytes are base64-encoded as the IComponent child of a VST3PluginState element
        // and stored in JUCE's binary XML form. This is the form the check above recognises as
        // host-wrapped.
        juce::XmlElement wrapped ("VST3PluginState");
        wrapped.createNewChildElement ("IComponent")->addTextElement (data.toBase64Encoding());
        juce::MemoryBlock hostBlock;
        juce::AudioProcessor::copyXmlToBinary (wrapped, hostBlock);
        data = hostBlock;
    }
    instance->setStateInformation (data.getData(), (int) data.getSize());
    pumpMessages (20);
}

void PluginSession::saveState (const juce::File& file)
{
    juce::MemoryBlock data;
    // The bytes come directly from the instance, so a file saved here already carries the host
    // wrapping and loadState passes it through unchanged.
    instance->getStateInformation (data);
    if (! file.replaceWithData (data.getData(), data.getSize()))
        throw HostError (("cannot write the state file " + file.getFullPathName()).toStdString());
}

juce::uint32 PluginSession::vstIdForParameterId (const juce::String& paramId)
{
    // Clearing the top bit of the string hash gives a value from 0 to 2147483647. findParameter
    // compares its decimal text with each hosted parameter's ID.
    return (juce::uint32) paramId.hashCode() & 0x7fffffffu;
}

juce::AudioProcessorParameter* PluginSession::findParameter (const juce::String& key)
{
    // There are three passes, in order of precedence: the hashed string ID, the key taken
    // literally as a parameter ID (a VST3 number written in decimal), and the display name read at
    // up to 1024 characters. The first match wins, so text that matches one parameter's ID
    // resolves to that parameter even if it is another parameter's name.
    const auto& params = instance->getParameters();
    const auto hashed = juce::String (vstIdForParameterId (key));
    for (auto* p : params)
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == hashed)
                return p;
    for (auto* p : params)
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == key)
                return p;
    for (auto* p : params)
        if (p->getName (1024) == key)
            return p;
    return nullptr;
}
} // namespace plivenhost
