// drop: a file dropped on a layer as the editor drops it (the processor's loadFile), with the
// message thread running as in a host, and when it was heard: when the sample was applied and
// when each copy of its pitch-shift bank arrived, with the layer's warp and play after each.
//
// The VST3 interface carries no file drop, so the plug-in's own processor code (linked in, as
// analyse does) plays the part of the bundle's: the bundle says which build (effect or
// instrument) to make.

#include "Commands.h"
#include "PlivenProcessor.h"
#include "PluginSession.h"
#include "SampleData.h"
#include "ShiftBank.h"
#include "ShiftBankRenderer.h"

#include <array>
#include <iostream>

namespace plivenhost
{
namespace
{
const char* const warpNames[] { "Auto", "Repitch", "Beats", "Tones", "Complex", "Slice" };
const char* const playNames[] { "Auto", "Gate", "Chop", "Hit" };

juce::String nameOf (const char* const* names, int count, int value)
{
    return juce::isPositiveAndBelow (value, count) ? juce::String (names[value]) : juce::String (value);
}

/** The layer's warp and play parameters, and what Auto means for its sample. */
juce::var modes (PlivenProcessor& processor, int slot)
{
    const auto id = [slot] (const char* key) { return "l" + juce::String (slot + 1) + key; };
    auto* o = new juce::DynamicObject();
    o->setProperty ("warp", nameOf (warpNames, 6, (int) processor.getParamValue (id ("warp"))));
    o->setProperty ("play", nameOf (playNames, 4, (int) processor.getParamValue (id ("play"))));
    if (const auto sample = processor.copyLayer (slot).sample)
    {
        o->setProperty ("sampleWarp", nameOf (warpNames, 6, sample->defaultWarp));
        o->setProperty ("samplePlay", nameOf (playNames, 4, sample->defaultPlay));
    }
    return juce::var (o);
}

bool isPliven (const juce::File& bundle, bool& instrument)
{
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty() || ! found.getFirst()->name.startsWith ("Orlenby PLIVEN"))
        return false;
    instrument = found.getFirst()->isInstrument;
    return true;
}
} // namespace

int runDrop (const CommandLine& args)
{
    args.allowOnly ({ "--slot", "--file", "--rate", "--tempo", "--timeout" });
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    const int layer = args.integer ("--slot", 1);
    const auto file = args.file ("--file");
    const double rate = args.number ("--rate", 48000.0);
    const double tempo = args.number ("--tempo", 120.0);
    const double timeoutMs = args.number ("--timeout", 300.0) * 1000.0;
    if (layer < 1 || layer > 4)
        throw HostError ("--slot must be a layer from 1 to 4");
    if (! file.existsAsFile())
        throw HostError ("--file: cannot find " + file.getFullPathName().toStdString());
    if (! (rate >= 8000.0 && rate <= 768000.0))
        throw HostError ("--rate must be from 8000 to 768000");
    if (! (tempo >= 20.0 && tempo <= 999.0))
        throw HostError ("--tempo must be from 20 to 999");
    bool instrument = false;
    if (! isPliven (bundle, instrument))
        throw HostError ("not an Orlenby Pliven bundle: " + bundle.getFullPathName().toStdString());

    const int slot = layer - 1;
    PlivenProcessor processor (0, instrument ? 1 : 0);
    processor.prepareToPlay (rate, 512);
    processor.engine.tempo.store (tempo);

    const double dropped = juce::Time::getMillisecondCounterHiRes();
    const auto since = [dropped] { return juce::Time::getMillisecondCounterHiRes() - dropped; };
    processor.loadFile (slot, file);

    // The processor's own timer applies the load and starts the bank, as in a host.
    std::shared_ptr<pliven::SampleData> sample;
    while (since() < timeoutMs)
    {
        pumpMessages (1);
        const auto held = processor.copyLayer (slot);
        if (! held.loading)
        {
            sample = held.sample;
            break;
        }
    }
    if (sample == nullptr)
        throw HostError (("the drop was not applied: " + processor.getStatus()).toStdString());

    auto* root = new juce::DynamicObject();
    root->setProperty ("file", file.getFullPathName());
    root->setProperty ("slot", layer);
    root->setProperty ("seconds", sample->frames / sample->rate);
    root->setProperty ("appliedMs", since());
    root->setProperty ("status", processor.getStatus());
    root->setProperty ("afterApply", modes (processor, slot));

    std::array<double, pliven::shiftBankSize> arrived {};
    arrived.fill (-1.0);
    juce::SharedResourcePointer<pliven::ShiftBankRenderer> renderer;
    root->setProperty ("tasks", renderer->taskCount());
    if (pliven::wantsShiftBank (*sample))
    {
        // The service run that applied the sample also asked for its bank. The render is over
        // once every copy is there, or once the renderer has nothing left to do (a failed render
        // leaves the missing copies at -1).
        for (bool idle = false; since() < timeoutMs && ! sample->shiftBank.complete() && ! idle;)
        {
            idle = renderer->isIdle();
            pumpMessages (1);
            for (int index = 0; index < pliven::shiftBankSize; ++index)
                if (arrived[(size_t) index] < 0.0 && sample->shiftBank.copy (index) != nullptr)
                    arrived[(size_t) index] = since();
        }
    }

    juce::Array<juce::var> bankMs, bankSemitones;
    for (int index : pliven::shiftRenderOrder)
        if (pliven::wantsShiftBank (*sample))
        {
            bankMs.add (arrived[(size_t) index]);
            bankSemitones.add (index - pliven::shiftBankSize / 2);
        }
    root->setProperty ("bankMs", bankMs);
    root->setProperty ("bankSemitones", bankSemitones);
    root->setProperty ("afterBank", modes (processor, slot));
    std::cout << juce::JSON::toString (juce::var (root)) << "\n";
    return 0;
}
} // namespace plivenhost
