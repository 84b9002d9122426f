// pliven-host modules: several bundles in one process, as a Linux DAW loads every plug-in into its
// own process. Each instance renders its start state and then the host's program 0; with
// --together every instance is created before any renders, and with --reload the modules are
// unloaded once all instances are gone and then loaded and rendered again.

#include "Commands.h"
#include "HostAudio.h"
#include "PluginSession.h"

namespace plivenhost
{
namespace
{
/** One plug-in instance, numbered in the order this run created it. */
struct Instance
{
    std::unique_ptr<PluginSession> session;
    int number = 0;
};

class ModulesRun
{
public:
    explicit ModulesRun (const CommandLine& argsIn) : args (argsIn)
    {
        if (! args.has ("--out-dir"))
            throw HostError ("modules needs --out-dir folder");
        outDir = args.file ("--out-dir");
        if (! outDir.createDirectory())
            throw HostError (("cannot create " + outDir.getFullPathName()).toStdString());

        if (args.has ("--in"))
        {
            double fileRate = 0.0;
            input = readAudio (args.file ("--in"), fileRate);
            rate = args.number ("--rate", fileRate);
        }
        else
            rate = args.number ("--rate", 48000.0);
        if (! (rate >= 1000.0 && rate <= 768000.0))
            throw HostError ("--rate must be between 1000 and 768000");

        block = args.integer ("--block", 512);
        if (block < 1 || block > 65536)
            throw HostError ("--block must be from 1 to 65536");
        const double seconds = args.number ("--length", 0.0);
        if (! (seconds >= 0.0 && seconds <= 600.0))
            throw HostError ("--length must be from 0 to 600 seconds");
        total = args.has ("--in") ? input.getNumSamples() : (int) std::llround (seconds * rate);
        if (total < 1)
            throw HostError ("modules needs --in file.wav or --length seconds");
        if (args.has ("--midi"))
            midi = readMidi (args.file ("--midi"), rate);
    }

    /** Loads every bundle in turn, each instance gone before the next is made, or all of them
        alive at once. */
    void pass (bool together)
    {
        std::vector<Instance> alive;
        for (const auto& bundle : args.bundles)
        {
            alive.push_back (open (bundle));
            if (! together)
            {
                renderStartAndProgramZero (alive.back());
                alive.clear();
            }
        }
        for (auto& instance : alive)
            renderStartAndProgramZero (instance);
    }

    /** With every instance gone, JUCE's hosting releases its module handles (each module's exit
        entry runs and the library is closed). Reports whether any module stayed mapped. */
    void unloadModules()
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::StringArray stillMapped;
        const auto maps = juce::File ("/proc/self/maps").loadFileAsString();
        for (const auto& bundle : args.bundles)
        {
            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (bundle);
            if (maps.contains (folder.getFullPathName() + "/Contents/"))
                stillMapped.add (folder.getFileName());
        }
        printValue ("unloaded", stillMapped.isEmpty() ? "yes" : "no: " + stillMapped.joinIntoString (", ") + " still mapped");
    }

private:
    Instance open (const juce::String& bundlePath)
    {
        const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath);
        Instance instance { std::make_unique<PluginSession> (bundle, rate, block), nextNumber++ };
        auto& plugin = instance.session->plugin();
        const auto key = "instance." + juce::String (instance.number);
        printValue (key + ".module", bundle.getFileNameWithoutExtension());
        printValue (key + ".name", plugin.getName());
        printValue (key + ".program", plugin.getProgramName (plugin.getCurrentProgram()));
        instance.session->prepare (rate, block);
        return instance;
    }

    void renderStartAndProgramZero (Instance& instance)
    {
        render (instance, "start");
        instance.session->plugin().setCurrentProgram (0);
        pumpMessages (100); // the plug-in applies a host program change on its next service tick
        // Deactivated and activated again, as a DAW does between takes: the render starts afresh.
        instance.session->plugin().releaseResources();
        instance.session->prepare (rate, block);
        render (instance, "program0");
    }

    void render (Instance& instance, const juce::String& what)
    {
        auto& plugin = instance.session->plugin();
        BlockSchedule schedule (block, 0, block);
        RunningPlayHead playHead (rate, 120.0, true, 0.0);
        plugin.setPlayHead (&playHead);
        juce::AudioBuffer<float> output (plugin.getBus (false, 0)->getNumberOfChannels(), total);
        output.clear();
        Renderer renderer { plugin, input, nullptr, midi, &playHead, schedule, output };
        renderWhilePumping (renderer);
        plugin.setPlayHead (nullptr);
        writeWav (outDir.getChildFile (juce::String (instance.number) + "-" + what + ".wav"), output, rate);
    }

    const CommandLine& args;
    juce::File outDir;
    double rate = 48000.0;
    int block = 512;
    int total = 0;
    juce::AudioBuffer<float> input;
    juce::MidiBuffer midi;
    int nextNumber = 1;
};
} // namespace

int runModules (const CommandLine& args)
{
    args.allowOnly ({ "--out-dir", "--in", "--midi", "--length", "--rate", "--block", "--together", "--reload" });
    ModulesRun run (args);
    run.pass (args.has ("--together"));
    if (args.has ("--reload"))
    {
        run.unloadModules();
        run.pass (args.has ("--together"));
    }
    return 0;
}
} // namespace plivenhost
