/*
 * Encodes a float buffer into an in-memory FLAC stream with the framework's writer. It converts
 * samples itself, in chunks of 16384 frames, into 24-bit integers. Rejected input, a writer
 * failure or an allocation failure each give an empty block.
 */
#include "FlacCopy.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace pliven
{
juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    juce::MemoryBlock block;
    const int channels = buffer.getNumChannels();
    const int frames = buffer.getNumSamples();
    // Needs one to eight channels, at least one frame, and a rate from 1 to 655350 Hz. The negated
    // test also rejects a NaN rate.
    if (channels < 1 || channels > 8 || frames < 1 || ! (sampleRate >= 1.0 && sampleRate <= 655350.0))
        return {};

    try
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, {}, 5));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now

        // Our own conversion to 24 bits (left-justified in 32, as the writer expects): values
        // on the 24-bit grid come back exactly, out-of-range values clip and NaN becomes 0.
        bool written = true;
        const int chunk = 1 << 14;
        std::vector<int> converted ((size_t) channels * chunk);
        // One extra null entry ends the pointer list the writer reads.
        std::vector<const int*> pointers ((size_t) channels + 1, nullptr);
        for (int pos = 0; pos < frames && written; pos += chunk)
        {
            const int count = std::min (chunk, frames - pos);
            for (int c = 0; c < channels; ++c)
            {
                const float* in = buffer.getReadPointer (c, pos);
                int* out = converted.data() + (size_t) c * chunk;
                for (int i = 0; i < count; ++i)
                {
                    const double x = (double) in[i];
                    const double q = std::isfinite (x) ? std::round (std::clamp (x, -1.0, 1.0) * 8388608.0) : 0.0;
                    // Example: 0.5 becomes 4194304, times 256 gives 1073741824. 1.0 rounds to
                    // 8388608 and is clamped to 8388607.
                    out[i] = (int) std::clamp (q, -8388608.0, 8388607.0) * 256;
                }
                pointers[(size_t) c] = out;
            }
            // A failed write stops the loop, and the writer is still reset before the empty block
            // is returned.
            written = writer->write (pointers.data(), count);
        }
        writer.reset(); // finishes the stream and rewrites its header
        if (! written)
            return {};
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
    return block;
}
} // namespace pliven
