/*
 * Implements the info and layouts commands, which print what a hosted plug-in reports as "key:
 * value" lines through printValue. runInfo first reads the module's factory directly, unless
 * --no-factory is given, then opens a PluginSession. It prints the description, applies the
 * optional layout and setup, prints the buses, prepares the session, and then prints processing
 * properties, programs and parameters. runLayouts asks the plug-in which combinations of disabled,
 * mono and stereo main input, main output and side-chain it accepts, starting each test from the
 * plug-in's current layout.
 */
#include "Commands.h"
#include "FactoryInfo.h"
#include "PluginSession.h"

#include <iostream>

namespace plivenhost
{
void printValue (const juce::String& key, const juce::String& value)
{
    // Carriage returns and line feeds in the value become spaces, so a value never breaks the
    // one-line-per-key output.
    std::cout << key << ": " << value.replaceCharacters ("\r\n", "  ") << "\n";
}

namespace
{
// Flags print as 1 or 0 rather than as words.
juce::String yesNo (bool b) { return b ? "1" : "0"; }

// Widened to int64 so the hex has no sign, then padded to 8 digits: 0xABC prints as 0x00000ABC.
juce::String hex32 (juce::uint32 v) { return "0x" + juce::String::toHexString ((juce::int64) v).paddedLeft ('0', 8).toUpperCase(); }

void printFactory (const FactoryInfo& f)
{
    printValue ("factory.vendor", f.vendor);
    printValue ("factory.url", f.url);
    printValue ("factory.email", f.email);
    printValue ("factory.flags", juce::String (f.flags));
    printValue ("factory.classes", juce::String (f.classes.size()));
    for (int i = 0; i < f.classes.size(); ++i)
    {
        const auto& c = f.classes.getReference (i);
        // Every class field is keyed class.<index>., where the index follows the order in which
        // the classes were collected.
        const auto k = "class." + juce::String (i) + ".";
        printValue (k + "cid", c.cid);
        printValue (k + "category", c.category);
        printValue (k + "name", c.name);
        printValue (k + "cardinality", juce::String (c.cardinality));
        // Hex digits 16 to 23 and 24 to 31 are the third and fourth 32-bit ID words, and each is
        // shown as four characters through fourCharCode; an ID of any other length skips these two
        // lines.
        if (c.cid.length() == 32)
        {
            printValue (k + "manufacturerCode", fourCharCode ((juce::uint32) c.cid.substring (16, 24).getHexValue64()));
            printValue (k + "pluginCode", fourCharCode ((juce::uint32) c.cid.substring (24, 32).getHexValue64()));
        }
        // The IPluginFactory2 fields are printed only when the module supplied them for this
        // class.
        if (c.hasInfo2)
        {
            printValue (k + "flags", juce::String ((juce::int64) c.classFlags));
            printValue (k + "subCategories", c.subCategories);
            printValue (k + "vendor", c.vendor);
            printValue (k + "version", c.version);
            printValue (k + "sdkVersion", c.sdkVersion);
        }
    }
}

void printBuses (juce::AudioPluginInstance& p, bool isInput)
{
    const auto prefix = juce::String (isInput ? "input" : "output");
    printValue (prefix + "Buses", juce::String (p.getBusCount (isInput)));
    for (int i = 0; i < p.getBusCount (isInput); ++i)
    {
        auto* bus = p.getBus (isInput, i);
        const auto k = prefix + "." + juce::String (i) + ".";
        // Uses the bus's last enabled layout, so a bus that is currently disabled still shows the
        // layout it would have.
        const auto layout = bus->getLastEnabledLayout();
        printValue (k + "name", bus->getName());
        printValue (k + "enabled", yesNo (bus->isEnabled()));
        printValue (k + "enabledByDefault", yesNo (bus->isEnabledByDefault()));
        printValue (k + "channels", juce::String (bus->getNumberOfChannels()));
        // Stereo and mono get short names; any other channel set prints its JUCE description.
        printValue (k + "layout", layout == juce::AudioChannelSet::stereo() ? "stereo"
                                  : layout == juce::AudioChannelSet::mono() ? "mono"
                                                                            : layout.getDescription());
        printValue (k + "defaultLayout", bus->getDefaultLayout().getDescription());
    }
}

void printParameters (juce::AudioPluginInstance& p)
{
    const auto& params = p.getParameters();
    printValue ("parameters", juce::String (params.size()));
    for (int i = 0; i < params.size(); ++i)
    {
        auto* param = params[i];
        const auto k = "param." + juce::String (i) + ".";
        // Only parameters that are HostedAudioProcessorParameter carry a string ID; any other
        // parameter prints without an id line.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            printValue (k + "id", hosted->getParameterID());
        printValue (k + "name", param->getName (1024));
        // Normalised values print with 6 decimal places.
        printValue (k + "default", juce::String (param->getDefaultValue(), 6));
        printValue (k + "defaultText", param->getText (param->getDefaultValue(), 1024));
        printValue (k + "value", juce::String (param->getValue(), 6));
        printValue (k + "valueText", param->getCurrentValueAsText());
        printValue (k + "steps", juce::String (param->getNumSteps()));
        printValue (k + "automatable", yesNo (param->isAutomatable()));
        printValue (k + "label", param->getLabel());
    }
}

void printPrograms (juce::AudioPluginInstance& p)
{
    const int n = p.getNumPrograms();
    printValue ("programs", juce::String (n));
    for (int i = 0; i < n; ++i)
        printValue ("program." + juce::String (i), p.getProgramName (i));
    printValue ("currentProgram", juce::String (p.getCurrentProgram()));
    // What the plug-in answers for indices outside the list.
    for (const int outside : { -1, n, n + 1000, std::numeric_limits<int>::max() })
        printValue ("programName[" + juce::String (outside) + "]", p.getProgramName (outside));
}
} // namespace

int runInfo (const CommandLine& args)
{
    args.allowOnly ({ "--rate", "--block", "--layout", "--state-in", "--program", "--set", "--set-text", "--no-factory" });
    // The bundle path is resolved against the working directory, so both relative and absolute
    // paths work.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    const double rate = args.number ("--rate", 48000.0);
    const int block = args.integer ("--block", 512);
    // A block size of 0 or less is refused before any module is loaded.
    if (block < 1)
        throw HostError ("--block must be at least 1");

    // The factory is read first, loading the module on its own; readFactoryInfo keeps that module
    // loaded while the session below loads it again.
    if (! args.has ("--no-factory"))
        printFactory (readFactoryInfo (bundle));

    PluginSession session (bundle, rate, block);
    auto& p = session.plugin();
    const auto& d = session.description();
    printValue ("name", d.name);
    printValue ("descriptiveName", d.descriptiveName);
    printValue ("manufacturer", d.manufacturerName);
    printValue ("version", d.version);
    printValue ("category", d.category);
    printValue ("format", d.pluginFormatName);
    printValue ("isInstrument", yesNo (d.isInstrument));
    printValue ("uniqueId", hex32 ((juce::uint32) d.uniqueId));
    printValue ("deprecatedUid", hex32 ((juce::uint32) d.deprecatedUid));
    printValue ("identifier", d.createIdentifierString());
    printValue ("descriptionInputs", juce::String (d.numInputChannels));
    printValue ("descriptionOutputs", juce::String (d.numOutputChannels));
    printValue ("processorName", p.getName());

    // The layout and the setup are applied before the buses are printed and before prepare, so
    // everything printed after this reflects them.
    if (args.has ("--layout"))
        session.setLayout (args.text ("--layout"), 0);
    session.applySetup (args);

    printBuses (p, true);
    printBuses (p, false);

    // Latency, tail, the MIDI flags and the channel totals are read only after the session is
    // prepared at the chosen rate and block size.
    session.prepare (rate, block);
    printValue ("rate", juce::String (rate));
    printValue ("latency", juce::String (p.getLatencySamples()));
    printValue ("tail", juce::String (p.getTailLengthSeconds()));
    printValue ("acceptsMidi", yesNo (p.acceptsMidi()));
    printValue ("producesMidi", yesNo (p.producesMidi()));
    printValue ("hasEditor", yesNo (p.hasEditor()));
    printValue ("totalInputChannels", juce::String (p.getTotalNumInputChannels()));
    printValue ("totalOutputChannels", juce::String (p.getTotalNumOutputChannels()));
    printPrograms (p);
    printParameters (p);
    return 0;
}

int runLayouts (const CommandLine& args)
{
    args.allowOnly ({});
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    PluginSession session (bundle, 48000.0, 512);
    auto& p = session.plugin();
    // Kept so that every combination starts from the plug-in's current layout, leaving any further
    // buses as they are.
    const auto original = p.getBusesLayout();

    const juce::StringArray names { "disabled", "mono", "stereo" };
    const auto setFor = [] (const juce::String& name)
    {
        return name == "mono" ? juce::AudioChannelSet::mono()
             : name == "stereo" ? juce::AudioChannelSet::stereo()
                                : juce::AudioChannelSet::disabled();
    };

    // Every combination of main input, main output and side-chain the buses allow, as
    // "layout.<input>.<output>.<sidechain>: accepted|refused".
    const int inputs = p.getBusCount (true);
    // At most 3 × 3 × 3 = 27 combinations are tried. With one input bus only the 9 with the
    // side-chain disabled remain, and with no input bus only the 3 output choices.
    for (const auto& in : names)
        for (const auto& out : names)
            for (const auto& side : names)
            {
                if ((inputs < 1 && in != "disabled") || (inputs < 2 && side != "disabled"))
                    continue;
                auto layout = original;
                if (inputs > 0)
                    layout.inputBuses.getReference (0) = setFor (in);
                if (inputs > 1)
                    layout.inputBuses.getReference (1) = setFor (side);
                // Only the main output bus is varied.
                layout.outputBuses.getReference (0) = setFor (out);
                // This only asks whether the layout is supported; the combination isn't applied to
                // the plug-in.
                const bool accepted = p.checkBusesLayoutSupported (layout);
                printValue ("layout." + in + "." + out + "." + side, accepted ? "accepted" : "refused");
            }
    return 0;
}
} // namespace plivenhost
