/*
 * Checks pliven::encodeFlac by decoding its output with the framework's FLAC reader. Audio on the
 * 24-bit grid must come back within half a step, and the same input must give identical bytes. A
 * zero rate, a 10 MHz rate or an empty buffer must give an empty block.
 */
#include "FlacCopy.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

namespace flaccopytest
{

namespace
{
// On failure this returns an empty buffer and leaves `rate` as it was. The reader takes ownership
// of the stream, which refers to `block` without copying it.
juce::AudioBuffer<float> decodeFlac (const juce::MemoryBlock& block, double& rate)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (block, false), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> out ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&out, 0, out.getNumSamples(), 0, true, true);
    return out;
}
} // namespace

// Values on the 24-bit grid come back exactly (within half a step, which is the reader's
// own float conversion).
TEST (FlacCopy, RoundTripIsExactAtTwentyFourBits)
{
    for (int channels : { 1, 2 })
    {
        juce::AudioBuffer<float> audio (channels, 30000);
        juce::Random random (7);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                // A sine at 0.9 of 24-bit full scale plus an offset in [-32, 31] keeps the low
                // bits varied; a peak of about 7549946 plus 31 still stays under 8388607. Dividing
                // the integer by 8388608 puts each sample exactly on the grid.
                const int q = (int) (std::sin (0.01 * i * (c + 1)) * 0.9 * 8388607.0) + random.nextInt (64) - 32;
                audio.setSample (c, i, (float) q / 8388608.0f);
            }
        const auto block = pliven::encodeFlac (audio, 44100.0);
        ASSERT_GT (block.getSize(), 0u);
        double rate = 0.0;
        const auto back = decodeFlac (block, rate);
        EXPECT_EQ (rate, 44100.0);
        ASSERT_EQ (back.getNumChannels(), channels);
        ASSERT_EQ (back.getNumSamples(), 30000);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 30000; ++i)
                ASSERT_NEAR (back.getSample (c, i), audio.getSample (c, i), 1.0f / 16777216.0f) << c << " " << i;
    }
}

TEST (FlacCopy, SameAudioGivesTheSameBytes)
{
    juce::AudioBuffer<float> audio (2, 5000);
    for (int i = 0; i < 5000; ++i)
    {
        audio.setSample (0, i, 0.3f * (float) std::sin (0.05 * i));
        audio.setSample (1, i, 0.2f * (float) std::cos (0.03 * i));
    }
    // Two separate calls on the same buffer must match byte for byte, so the encoder's output
    // holds nothing that varies between runs.
    EXPECT_EQ (pliven::encodeFlac (audio, 48000.0), pliven::encodeFlac (audio, 48000.0));
}

TEST (FlacCopy, ImpossibleInputGivesAnEmptyBlock)
{
    juce::AudioBuffer<float> audio (1, 100);
    audio.clear();
    EXPECT_EQ (pliven::encodeFlac (audio, 0.0).getSize(), 0u);
    EXPECT_EQ (pliven::encodeFlac (audio, 1.0e7).getSize(), 0u);
    EXPECT_EQ (pliven::encodeFlac (juce::AudioBuffer<float>(), 48000.0).getSize(), 0u);
    // The same silent buffer encodes at 48 kHz, so the two empty results above come from the rates
    // alone.
    EXPECT_GT (pliven::encodeFlac (audio, 48000.0).getSize(), 0u);
}

} // namespace flaccopytest
