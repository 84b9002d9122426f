#include "Commands.h"
#include "HostAudio.h"
#include "PluginSession.h"

namespace plivenhost
{
int runRender (const CommandLine& args)
{
    args.allowOnly ({ "--in", "--out", "--midi", "--tempo", "--playing", "--set", "--set-text", "--program",
                      "--state-in", "--state-out", "--block", "--random-blocks", "--max-block", "--rate",
                      "--layout", "--sidechain", "--pad", "--length", "--no-pump", "--loop-beats", "--wait" });
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    if (! args.has ("--out"))
        throw HostError ("render needs --out file.wav");
    if (! args.has ("--in") && ! args.has ("--length"))
        throw HostError ("render needs --in file.wav or --length seconds");

    double fileRate = 0.0;
    juce::AudioBuffer<float> input;
    if (args.has ("--in"))
        input = readAudio (args.file ("--in"), fileRate);
    const double rate = args.number ("--rate", fileRate > 0.0 ? fileRate : 48000.0);
    if (! (rate >= 1000.0 && rate <= 768000.0))
        throw HostError ("--rate must be between 1000 and 768000");

    juce::AudioBuffer<float> sidechain;
    if (args.has ("--sidechain"))
    {
        double sideRate = 0.0;
        sidechain = readAudio (args.file ("--sidechain"), sideRate);
    }

    const int fixedBlock = args.has ("--random-blocks") ? 0 : args.integer ("--block", 512);
    const int maxBlock = args.integer ("--max-block", 1024);
    if ((! args.has ("--random-blocks") && fixedBlock < 1) || maxBlock < 1 || fixedBlock > 65536 || maxBlock > 65536)
        throw HostError ("block sizes must be from 1 to 65536");
    BlockSchedule schedule (fixedBlock, (juce::int64) args.integer ("--random-blocks", 0), maxBlock);

    const int pad = args.integer ("--pad", 0);
    const double lengthSeconds = args.number ("--length", 0.0);
    if (pad < 0 || lengthSeconds < 0.0 || lengthSeconds > 3600.0)
        throw HostError ("--pad and --length must not be negative (and --length at most 3600 s)");
    const int total = (args.has ("--in") ? input.getNumSamples() : (int) std::llround (lengthSeconds * rate)) + pad;

    PluginSession session (bundle, rate, schedule.largest());
    auto& plugin = session.plugin();
    session.setLayout (args.text ("--layout"), args.has ("--sidechain") ? juce::jmin (2, sidechain.getNumChannels()) : 0);
    session.applySetup (args);

    std::unique_ptr<RunningPlayHead> playHead;
    if (args.has ("--tempo") || args.has ("--playing"))
    {
        const double bpm = args.number ("--tempo", 120.0);
        if (! (bpm >= 1.0 && bpm <= 999.0))
            throw HostError ("--tempo must be from 1 to 999");
        const double loopBeats = args.number ("--loop-beats", 0.0);
        if (! (loopBeats >= 0.0 && loopBeats <= 1.0e6))
            throw HostError ("--loop-beats must be from 0 (no loop) to 1000000");
        playHead = std::make_unique<RunningPlayHead> (rate, bpm, args.has ("--playing"), loopBeats);
    }
    plugin.setPlayHead (playHead.get());

    const auto midi = args.has ("--midi") ? readMidi (args.file ("--midi"), rate) : juce::MidiBuffer();
    session.prepare (rate, schedule.largest());
    // A restored session may still be finishing work on the plug-in's own threads (pitch-shift
    // banks), as it would while a DAW's user looks at the session before pressing play.
    pumpMessages (juce::jlimit (0, 600000, args.integer ("--wait", 0)));

    juce::AudioBuffer<float> output (plugin.getBus (false, 0)->getNumberOfChannels(), total);
    output.clear();
    Renderer renderer { plugin, input, args.has ("--sidechain") ? &sidechain : nullptr, midi, playHead.get(), schedule, output };

    if (args.has ("--no-pump"))
        renderer.run();
    else
        renderWhilePumping (renderer);

    plugin.setPlayHead (nullptr);
    writeWav (args.file ("--out"), output, rate);
    if (args.has ("--state-out"))
    {
        pumpMessages (50);
        session.saveState (args.file ("--state-out"));
    }
    printValue ("rendered", juce::String (total));
    printValue ("channels", juce::String (output.getNumChannels()));
    printValue ("latency", juce::String (plugin.getLatencySamples()));
    return 0;
}

int runState (const CommandLine& args)
{
    args.allowOnly ({ "--out", "--state-in", "--program", "--set", "--set-text", "--rate" });
    if (! args.has ("--out"))
        throw HostError ("state needs --out file");
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    const double rate = args.number ("--rate", 48000.0);
    PluginSession session (bundle, rate, 512);
    session.applySetup (args);
    session.prepare (rate, 512);
    session.saveState (args.file ("--out"));
    printValue ("bytes", juce::String (args.file ("--out").getSize()));
    return 0;
}
} // namespace plivenhost
