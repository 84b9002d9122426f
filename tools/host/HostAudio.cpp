/*
 * Reads audio and MIDI input, drives a plug-in through a render block by block, and writes the
 * result as a WAV file. readAudio and readMidi produce the buffers a Renderer reads. Renderer::run
 * slices the output length into blocks from a BlockSchedule, copies the matching input, side-chain
 * audio and MIDI into each block, processes it, copies the main output back and then advances the
 * play head. renderWhilePumping puts run on a separate thread while the calling thread keeps the
 * message loop going, and rethrows any failure once the render ends.
 */
#include "HostAudio.h"
#include "PluginSession.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

namespace plivenhost
{
juce::AudioBuffer<float> readAudio (const juce::File& file, double& fileRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw HostError (("cannot read the audio file " + file.getFullPathName()).toStdString());
    // The cap is 1 << 28 = 268,435,456 samples per channel; a file with no channels is refused as
    // well.
    if (reader->lengthInSamples > (juce::int64) 1 << 28 || reader->numChannels < 1)
        throw HostError (("the audio file is empty or too long: " + file.getFullPathName()).toStdString());
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    fileRate = reader->sampleRate;
    return buffer;
}

juce::MidiBuffer readMidi (const juce::File& file, double rate)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in))
        throw HostError (("cannot read the MIDI file " + file.getFullPathName()).toStdString());
    // Timestamps become seconds before scaling, so an event at 0.5 s with a rate of 48000 lands at
    // sample 24000 after rounding.
    midi.convertTimestampTicksToSeconds();

    juce::MidiBuffer events;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& m = holder->message;
            // Meta and SysEx events are dropped, and the events of all tracks go into one buffer.
            if (m.isMetaEvent() || m.isSysEx())
                continue;
            events.addEvent (m, (int) std::llround (m.getTimeStamp() * rate));
        }
    return events;
}

void Renderer::run()
{
    const int total = output.getNumSamples();
    const int maxBlock = schedule.largest();
    // One working buffer serves both directions. It has as many channels as the larger of the
    // total input and output counts, at least 1, and is sized for the largest block so later
    // setSize calls can keep its memory.
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 1);
    juce::AudioBuffer<float> buffer (channels, maxBlock);
    juce::MidiBuffer blockMidi;

    auto* mainIn = plugin.getBusCount (true) > 0 ? plugin.getBus (true, 0) : nullptr;
    auto* sideIn = plugin.getBusCount (true) > 1 ? plugin.getBus (true, 1) : nullptr;
    auto* mainOut = plugin.getBus (false, 0);

    for (int start = 0; start < total;)
    {
        // The last block is clipped to the samples left: 1000 samples in blocks of 512 give 512,
        // then 488.
        const int n = juce::jmin (schedule.next(), total - start);
        buffer.setSize (channels, n, false, false, true);
        // Cleared for every block, so channels that no input reaches, and input past its end, read
        // as silence.
        buffer.clear();

        const auto feed = [&] (juce::AudioProcessor::Bus* bus, const juce::AudioBuffer<float>* source)
        {
            if (bus == nullptr || source == nullptr || ! bus->isEnabled() || source->getNumChannels() < 1)
                return;
            for (int c = 0; c < bus->getNumberOfChannels(); ++c)
            {
                // A source with fewer channels repeats its last channel, so a mono file feeds both
                // channels of a stereo bus.
                const int from = juce::jmin (c, source->getNumChannels() - 1);
                // Copies only what the source still has. With 1000 source samples, start 960 and n
                // 64, available is 40 and the rest of the block stays silent.
                const int available = juce::jlimit (0, n, source->getNumSamples() - start);
                if (available > 0)
                    buffer.copyFrom (bus->getChannelIndexInProcessBlockBuffer (c), 0, *source, from, start, available);
            }
        };
        feed (mainIn, &input);
        feed (sideIn, sidechain);

        blockMidi.clear();
        // MIDI events are picked by absolute sample position and shifted so they are relative to
        // the block's start.
        for (const auto metadata : midi)
            if (metadata.samplePosition >= start && metadata.samplePosition < start + n)
                blockMidi.addEvent (metadata.getMessage(), metadata.samplePosition - start);

        plugin.processBlock (buffer, blockMidi);

        // Output channel c comes from whichever process-buffer channel the main output bus maps
        // its c-th channel to.
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.copyFrom (c, start, buffer, mainOut->getChannelIndexInProcessBlockBuffer (c), 0, n);

        // The play head advances after processing, so each block sees the position of its own
        // first sample.
        if (playHead != nullptr)
            playHead->advance (n);
        start += n;
    }
}

void renderWhilePumping (Renderer& renderer)
{
    // failure is written on the audio thread before finished is set, and read here only after
    // join, which orders the two threads.
    std::atomic<bool> finished { false };
    std::string failure;
    std::thread audio ([&]
    {
        try { renderer.run(); }
        catch (const std::exception& e) { failure = e.what(); }
        finished = true;
    });
    // The message loop runs in 5 ms slices until the render thread sets finished.
    while (! finished)
        pumpMessages (5);
    audio.join();
    if (! failure.empty())
        throw HostError (failure);
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // Deleted first because a JUCE FileOutputStream writes at the end of an existing file rather
    // than replacing it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        throw HostError (("cannot write " + file.getFullPathName()).toStdString());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        throw HostError ("cannot create a 32-bit float WAV writer");
    // Once the writer exists it owns the stream, so the unique_ptr lets go of it; if the writer
    // couldn't be made, the unique_ptr still deletes the stream.
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw HostError (("cannot write " + file.getFullPathName()).toStdString());
}
} // namespace plivenhost
