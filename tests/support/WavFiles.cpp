/*
 * Writes 32-bit float WAV files, reads any basic format back as float, and makes noise. makeNoise
 * draws from a seeded juce::Random, so one seed gives the same samples each time, each in
 * [-amplitude, amplitude).
 */
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace pliventest
{
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // juce::FileOutputStream appends to an existing file, so the old file is deleted first;
    // otherwise its bytes would remain.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer now owns the stream and finishes the file when it is destroyed on return.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An unreadable file gives an empty buffer and leaves *rate untouched.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return audio;
}

juce::AudioBuffer<float> makeNoise (int channels, int samples, juce::int64 seed, float amplitude)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return audio;
}
} // namespace pliventest
