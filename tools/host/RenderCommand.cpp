#include "Commands.h"
#include "PluginSession.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <thread>

namespace plivenhost
{
namespace
{
/** A transport that runs from sample 0 at a fixed tempo in 4/4; with a loop it jumps back to
    the start every loopBeats beats, as a DAW's cycle does. */
class RunningPlayHead : public juce::AudioPlayHead
{
public:
    RunningPlayHead (double rateIn, double bpmIn, bool playingIn, double loopBeatsIn)
        : rate (rateIn), bpm (bpmIn), playing (playingIn), loopBeats (loopBeatsIn) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        double ppq = (double) position.load() / rate * bpm / 60.0;
        if (loopBeats > 0.0)
            ppq = std::fmod (ppq, loopBeats);
        const double seconds = ppq * 60.0 / bpm;
        const auto samples = (juce::int64) std::llround (seconds * rate);
        PositionInfo info;
        if (loopBeats > 0.0)
        {
            info.setIsLooping (true);
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, loopBeats });
        }
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (seconds);
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setBarCount ((juce::int64) std::floor (ppq / 4.0));
        info.setIsPlaying (playing);
        return info;
    }

    void advance (int samples)
    {
        if (playing)
            position += samples;
    }

private:
    const double rate, bpm;
    const bool playing;
    const double loopBeats;
    std::atomic<juce::int64> position { 0 };
};

juce::AudioBuffer<float> readAudio (const juce::File& file, double& fileRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw HostError (("cannot read the audio file " + file.getFullPathName()).toStdString());
    if (reader->lengthInSamples > (juce::int64) 1 << 28 || reader->numChannels < 1)
        throw HostError (("the audio file is empty or too long: " + file.getFullPathName()).toStdString());
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    fileRate = reader->sampleRate;
    return buffer;
}

/** Every channel-voice message of the file, at its sample position for the given rate. */
juce::MidiBuffer readMidi (const juce::File& file, double rate)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in))
        throw HostError (("cannot read the MIDI file " + file.getFullPathName()).toStdString());
    midi.convertTimestampTicksToSeconds();

    juce::MidiBuffer events;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& m = holder->message;
            if (m.isMetaEvent() || m.isSysEx())
                continue;
            events.addEvent (m, (int) std::llround (m.getTimeStamp() * rate));
        }
    return events;
}

/** The block sizes of one render: fixed, or random between 1 and the maximum. */
class BlockSchedule
{
public:
    BlockSchedule (int fixedIn, juce::int64 seed, int maxIn) : fixed (fixedIn), random (seed), maximum (maxIn) {}
    int next() { return fixed > 0 ? fixed : 1 + random.nextInt (maximum); }
    int largest() const { return fixed > 0 ? fixed : maximum; }

private:
    int fixed;
    juce::Random random;
    int maximum;
};

/** Feeds the input through the plug-in block by block; runs on its own thread like a DAW's
    audio thread, or on the calling thread. */
struct Renderer
{
    juce::AudioPluginInstance& plugin;
    const juce::AudioBuffer<float>& input;
    const juce::AudioBuffer<float>* sidechain;
    const juce::MidiBuffer& midi;
    RunningPlayHead* playHead;
    BlockSchedule& schedule;
    juce::AudioBuffer<float>& output;

    void run()
    {
        const int total = output.getNumSamples();
        const int maxBlock = schedule.largest();
        const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 1);
        juce::AudioBuffer<float> buffer (channels, maxBlock);
        juce::MidiBuffer blockMidi;

        auto* mainIn = plugin.getBusCount (true) > 0 ? plugin.getBus (true, 0) : nullptr;
        auto* sideIn = plugin.getBusCount (true) > 1 ? plugin.getBus (true, 1) : nullptr;
        auto* mainOut = plugin.getBus (false, 0);

        for (int start = 0; start < total;)
        {
            const int n = juce::jmin (schedule.next(), total - start);
            buffer.setSize (channels, n, false, false, true);
            buffer.clear();

            const auto feed = [&] (juce::AudioProcessor::Bus* bus, const juce::AudioBuffer<float>* source)
            {
                if (bus == nullptr || source == nullptr || ! bus->isEnabled() || source->getNumChannels() < 1)
                    return;
                for (int c = 0; c < bus->getNumberOfChannels(); ++c)
                {
                    const int from = juce::jmin (c, source->getNumChannels() - 1);
                    const int available = juce::jlimit (0, n, source->getNumSamples() - start);
                    if (available > 0)
                        buffer.copyFrom (bus->getChannelIndexInProcessBlockBuffer (c), 0, *source, from, start, available);
                }
            };
            feed (mainIn, &input);
            feed (sideIn, sidechain);

            blockMidi.clear();
            for (const auto metadata : midi)
                if (metadata.samplePosition >= start && metadata.samplePosition < start + n)
                    blockMidi.addEvent (metadata.getMessage(), metadata.samplePosition - start);

            plugin.processBlock (buffer, blockMidi);

            for (int c = 0; c < output.getNumChannels(); ++c)
                output.copyFrom (c, start, buffer, mainOut->getChannelIndexInProcessBlockBuffer (c), 0, n);

            if (playHead != nullptr)
                playHead->advance (n);
            start += n;
        }
    }
};

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        throw HostError (("cannot write " + file.getFullPathName()).toStdString());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        throw HostError ("cannot create a 32-bit float WAV writer");
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw HostError (("cannot write " + file.getFullPathName()).toStdString());
}

/** What one render needs besides the plug-in: the input, the block sizes and the length. */
struct RenderInput
{
    double rate = 48000.0;
    int total = 0;
    juce::AudioBuffer<float> input, sidechain;
    bool hasSidechain = false;
};

/** Creates an instance, sets it up, prepares it and runs the whole input through it; writes its
    state when asked (finalInstance) and reports its latency. */
juce::AudioBuffer<float> renderWithNewInstance (const CommandLine& args, const juce::File& bundle, const RenderInput& in,
                                                bool finalInstance, int& latency)
{
    const double rate = in.rate;
    const int fixedBlock = args.has ("--random-blocks") ? 0 : args.integer ("--block", 512);
    BlockSchedule schedule (fixedBlock, (juce::int64) args.integer ("--random-blocks", 0), args.integer ("--max-block", 1024));

    PluginSession session (bundle, rate, schedule.largest());
    auto& plugin = session.plugin();
    session.setLayout (args.text ("--layout"), in.hasSidechain ? juce::jmin (2, in.sidechain.getNumChannels()) : 0);
    session.applySetup (args);

    std::unique_ptr<RunningPlayHead> playHead;
    if (args.has ("--tempo") || args.has ("--playing"))
        playHead = std::make_unique<RunningPlayHead> (rate, args.number ("--tempo", 120.0), args.has ("--playing"),
                                                      args.number ("--loop-beats", 0.0));
    plugin.setPlayHead (playHead.get());

    const auto midi = args.has ("--midi") ? readMidi (args.file ("--midi"), rate) : juce::MidiBuffer();
    session.prepare (rate, schedule.largest());
    // A restored session may still be finishing work on the plug-in's own threads (pitch-shift
    // banks), as it would while a DAW's user looks at the session before pressing play.
    pumpMessages (juce::jlimit (0, 600000, args.integer ("--wait", 0)));

    juce::AudioBuffer<float> output (plugin.getBus (false, 0)->getNumberOfChannels(), in.total);
    output.clear();
    Renderer renderer { plugin, in.input, in.hasSidechain ? &in.sidechain : nullptr, midi, playHead.get(), schedule, output };

    if (args.has ("--no-pump"))
        renderer.run();
    else
    {
        // The blocks run on an audio thread of their own while this thread runs the message loop,
        // so the plug-in's timers run during the render as they do in a DAW.
        std::atomic<bool> finished { false };
        std::string failure;
        std::thread audio ([&]
        {
            try { renderer.run(); }
            catch (const std::exception& e) { failure = e.what(); }
            finished = true;
        });
        while (! finished)
            pumpMessages (5);
        audio.join();
        if (! failure.empty())
            throw HostError (failure);
    }

    plugin.setPlayHead (nullptr);
    if (finalInstance && args.has ("--state-out"))
    {
        pumpMessages (50);
        session.saveState (args.file ("--state-out"));
    }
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
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    if (! args.has ("--out"))
        throw HostError ("render needs --out file.wav");
    if (! args.has ("--in") && ! args.has ("--length"))
        throw HostError ("render needs --in file.wav or --length seconds");

    RenderInput in;
    double fileRate = 0.0;
    if (args.has ("--in"))
        in.input = readAudio (args.file ("--in"), fileRate);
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
    if ((! args.has ("--random-blocks") && fixedBlock < 1) || maxBlock < 1 || fixedBlock > 65536 || maxBlock > 65536)
        throw HostError ("block sizes must be from 1 to 65536");

    const int pad = args.integer ("--pad", 0);
    const double lengthSeconds = args.number ("--length", 0.0);
    if (pad < 0 || lengthSeconds < 0.0 || lengthSeconds > 3600.0)
        throw HostError ("--pad and --length must not be negative (and --length at most 3600 s)");
    in.total = (args.has ("--in") ? in.input.getNumSamples() : (int) std::llround (lengthSeconds * in.rate)) + pad;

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
    PluginSession session (bundle, rate, 512);
    session.applySetup (args);
    session.prepare (rate, 512);
    session.saveState (args.file ("--out"));
    printValue ("bytes", juce::String (args.file ("--out").getSize()));
    return 0;
}
} // namespace plivenhost
