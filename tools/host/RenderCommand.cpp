/*
 * Implements the render and state commands. runRender validates the options and gathers the input,
 * side-chain, rate and length into a RenderInput. It then calls renderWithNewInstance once per
 * requested instance; each call creates its own PluginSession, sets it up, renders the whole
 * length and destroys the session on return. Only the last call may save state, and only its
 * output and latency are written and printed. runState builds one session, applies the setup,
 * prepares it at 512 samples and saves its state without rendering.
 */
#include "Commands.h"
#include "HostAudio.h"
#include "PluginSession.h"

namespace plivenhost
{
namespace
{
/** What every instance of one render is given: the input, its rate and the length. */
struct RenderInput
{
    double rate = 48000.0;
    // This is the number of samples to render: the input's length, or --length converted at the
    // rate, plus --pad.
    int total = 0;
    // sidechain holds data only when hasSidechain is set.
    juce::AudioBuffer<float> input, sidechain;
    bool hasSidechain = false;
};

/** Creates an instance, sets it up, prepares it and runs the whole input through it; writes its
    state when asked (finalInstance) and reports its latency. */
juce::AudioBuffer<float> renderWithNewInstance (const CommandLine& args, const juce::File& bundle, const RenderInput& in,
                                                bool finalInstance, int& latency)
{
    const double rate = in.rate;
    // With --random-blocks, the fixed size is 0 and the --random-blocks value goes to the schedule
    // as its second argument. schedule.largest() sizes both the instance and prepare.
    const int fixedBlock = args.has ("--random-blocks") ? 0 : args.integer ("--block", 512);
    BlockSchedule schedule (fixedBlock, (juce::int64) args.integer ("--random-blocks", 0), args.integer ("--max-block", 1024));

    PluginSession session (bundle, rate, schedule.largest());
    auto& plugin = session.plugin();
    // The side-chain channel count is capped at 2, so a six-channel side-chain file asks for a
    // stereo bus. Without --sidechain, 0 leaves the bus off.
    session.setLayout (args.text ("--layout"), in.hasSidechain ? juce::jmin (2, in.sidechain.getNumChannels()) : 0);
    session.applySetup (args);

    std::unique_ptr<RunningPlayHead> playHead;
    // A play head is attached only when --tempo or --playing is given; otherwise the plug-in gets
    // a null play head. --tempo alone gives a stopped transport at that tempo.
    if (args.has ("--tempo") || args.has ("--playing"))
        playHead = std::make_unique<RunningPlayHead> (rate, args.number ("--tempo", 120.0), args.has ("--playing"),
                                                      args.number ("--loop-beats", 0.0));
    plugin.setPlayHead (playHead.get());

    const auto midi = args.has ("--midi") ? readMidi (args.file ("--midi"), rate) : juce::MidiBuffer();
    // prepare runs after the layout, setup and play head are set, so the plug-in prepares with its
    // final buses.
    session.prepare (rate, schedule.largest());
    // A restored session may still be finishing work on the plug-in's own threads (pitch-shift
    // banks), as it would while a DAW's user looks at the session before pressing play.
    pumpMessages (juce::jlimit (0, 600000, args.integer ("--wait", 0)));

    // The output takes its channel count from the main output bus as configured, and its length is
    // the full total including the pad.
    juce::AudioBuffer<float> output (plugin.getBus (false, 0)->getNumberOfChannels(), in.total);
    output.clear();
    Renderer renderer { plugin, in.input, in.hasSidechain ? &in.sidechain : nullptr, midi, playHead.get(), schedule, output };

    if (args.has ("--no-pump"))
        renderer.run();
    else
        renderWhilePumping (renderer);

    // The play head is detached before the unique_ptr destroys it on return, so the plug-in keeps
    // no pointer to a dead object.
    plugin.setPlayHead (nullptr);
    if (finalInstance && args.has ("--state-out"))
    {
        // The pump before saving lets pending notices be dispatched first.
        pumpMessages (50);
        session.saveState (args.file ("--state-out"));
    }
    // Latency is read after the render, so a latency change reported during it is included.
    latency = plugin.getLatencySamples();
    return output;
}
} // namespace

int runRender (const CommandLine& args)
{
    args.allowOnly ({ "--in", "--out", "--midi", "--tempo", "--playing", "--set", "--set-text", "--program",
                      "--state-in", "--state-out", "--block", "--random-blocks", "--max-block", "--rate",
                      "--layout", "--sidechain", "--pad", "--length", "--no-pump", "--loop-beats", "--wait",
                      "--instances" });
    // A relative bundle path resolves against the working directory.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    if (! args.has ("--out"))
        throw HostError ("render needs --out file.wav");
    if (! args.has ("--in") && ! args.has ("--length"))
        throw HostError ("render needs --in file.wav or --length seconds");

    RenderInput in;
    double fileRate = 0.0;
    if (args.has ("--in"))
        in.input = readAudio (args.file ("--in"), fileRate);
    // An explicit --rate overrides the file's rate. Without --in, or if the file reports no rate,
    // 48000 is used.
    in.rate = args.number ("--rate", fileRate > 0.0 ? fileRate : 48000.0);
    if (! (in.rate >= 1000.0 && in.rate <= 768000.0))
        throw HostError ("--rate must be between 1000 and 768000");

    if (args.has ("--sidechain"))
    {
        double sideRate = 0.0;
        in.sidechain = readAudio (args.file ("--sidechain"), sideRate);
        in.hasSidechain = true;
    }

    const int fixedBlock = args.has ("--random-blocks") ? 0 : args.integer ("--block", 512);
    const int maxBlock = args.integer ("--max-block", 1024);
    // Under --random-blocks the fixed size is 0 and skips the lower bound; --max-block is checked
    // in both modes.
    if ((! args.has ("--random-blocks") && fixedBlock < 1) || maxBlock < 1 || fixedBlock > 65536 || maxBlock > 65536)
        throw HostError ("block sizes must be from 1 to 65536");

    const int pad = args.integer ("--pad", 0);
    const double lengthSeconds = args.number ("--length", 0.0);
    if (pad < 0 || lengthSeconds < 0.0 || lengthSeconds > 3600.0)
        throw HostError ("--pad and --length must not be negative (and --length at most 3600 s)");
    // For example, --length 2 at 48000 Hz with --pad 1000 gives 96000 + 1000 = 97000 samples. With
    // --in, the file's length replaces the seconds.
    in.total = (args.has ("--in") ? in.input.getNumSamples() : (int) std::llround (lengthSeconds * in.rate)) + pad;

    // Tempo and loop length are checked even when no play head will be made.
    const double bpm = args.number ("--tempo", 120.0);
    if (! (bpm >= 1.0 && bpm <= 999.0))
        throw HostError ("--tempo must be from 1 to 999");
    const double loopBeats = args.number ("--loop-beats", 0.0);
    if (! (loopBeats >= 0.0 && loopBeats <= 1.0e6))
        throw HostError ("--loop-beats must be from 0 (no loop) to 1000000");

    const int instances = args.integer ("--instances", 1);
    if (instances < 1 || instances > 10000)
        throw HostError ("--instances must be from 1 to 10000");

    // With several instances each one is created, set up, rendered and destroyed in turn on this
    // thread, as a host opening sessions one after another does; the last one's output counts.
    juce::AudioBuffer<float> output;
    int latency = 0;
    // Each instance lives only inside its call, so at most one exists at a time. Only i + 1 ==
    // instances may write --state-out, and latency ends up as the last instance's value.
    for (int i = 0; i < instances; ++i)
        output = renderWithNewInstance (args, bundle, in, i + 1 == instances, latency);

    writeWav (args.file ("--out"), output, in.rate);
    printValue ("rendered", juce::String (in.total));
    printValue ("channels", juce::String (output.getNumChannels()));
    printValue ("latency", juce::String (latency));
    return 0;
}

int runState (const CommandLine& args)
{
    args.allowOnly ({ "--out", "--state-in", "--program", "--set", "--set-text", "--rate" });
    if (! args.has ("--out"))
        throw HostError ("state needs --out file");
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    const double rate = args.number ("--rate", 48000.0);
    // A fixed 512-sample block is used for both creation and prepare. State is saved after
    // prepare.
    PluginSession session (bundle, rate, 512);
    session.applySetup (args);
    session.prepare (rate, 512);
    session.saveState (args.file ("--out"));
    // The size printed is that of the file just written.
    printValue ("bytes", juce::String (args.file ("--out").getSize()));
    return 0;
}
} // namespace plivenhost
