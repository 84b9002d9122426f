/*
 * Wraps one SignalsmithStretch<float> object behind a pointer to a private struct, so the
 * library's header is included here and nowhere else. SourceFrom and OutputFrom let the library's
 * inputs[c][i] and outputs[c][i] indexing start at a chosen frame. That lets one call begin
 * mid-source or write mid-buffer without copying. configure presets the library for one or two
 * channels at a sample rate. renderAligned chains an output seek, a process step cut into pieces,
 * and a flush into one exact-length render.
 */
#include "Stretcher.h"

// Signalsmith Linear's fft.h calls std::memcpy without including <cstring> itself.
#include <cstring>

#include <signalsmith-stretch.h>

#include <algorithm>

namespace pliven
{
namespace
{
/** The library reads inputs[c][i]: a source seen from one frame on. */
struct SourceFrom
{
    // Held by reference: the adapter lives only for the length of one library call.
    const StretchSource& source;
    int64_t first;

    struct Channel
    {
        const StretchSource& source;
        int channel;
        int64_t first;
        // Index i is relative to `first`, so the library's frame i is source frame first + i, with
        // loop wrapping and silence coming from StretchSource::read.
        float operator[] (int i) const noexcept { return source.read (channel, first + i); }
    };
    Channel operator[] (int c) const noexcept { return { source, c, first }; }
};

/** Output channels seen from one frame on. */
struct OutputFrom
{
    float* const* channels;
    // A non-zero offset lets renderAligned write each piece, and the flush, further along the same
    // output buffers.
    int offset;
    float* operator[] (int c) const noexcept { return channels[c] + offset; }
};
} // namespace

struct Stretcher::Library
{
    explicit Library (long seed) : stretch (seed) {}
    signalsmith::stretch::SignalsmithStretch<float> stretch;
};

Stretcher::Stretcher (long seed) : library (std::make_unique<Library> (seed)) {}
// Defaulted here rather than in the header because Library is a complete type only in this file.
Stretcher::~Stretcher() = default;

void Stretcher::configure (int channels, double sampleRate, bool splitComputation)
{
    // Any channel count outside 1..2 is clamped; renderAligned also uses channelCount to bound its
    // zero fill.
    channelCount = std::clamp (channels, 1, 2);
    library->stretch.presetDefault (channelCount, (float) sampleRate, splitComputation);
    configured = true;
}

void Stretcher::setTranspose (float semitones, float tonalityLimit) noexcept
{
    library->stretch.setTransposeSemitones (semitones, tonalityLimit);
}

void Stretcher::setFormant (float semitones, bool compensatePitch) noexcept
{
    library->stretch.setFormantSemitones (semitones, compensatePitch);
}

int Stretcher::interval() const noexcept
{
    return library->stretch.intervalSamples();
}

int Stretcher::inputLatency() const noexcept
{
    return library->stretch.inputLatency();
}

int Stretcher::outputLatency() const noexcept
{
    return library->stretch.outputLatency();
}

int Stretcher::outputSeekLength (double playbackRate) const noexcept
{
    return library->stretch.outputSeekLength ((float) playbackRate);
}

void Stretcher::outputSeek (const StretchSource& source, int64_t first, int length) noexcept
{
    library->stretch.outputSeek (SourceFrom { source, first }, length);
}

void Stretcher::process (const StretchSource& source, int64_t first, int inputFrames, float* const* output,
                         int outputFrames) noexcept
{
    library->stretch.process (SourceFrom { source, first }, inputFrames, OutputFrom { output, 0 }, outputFrames);
}

bool Stretcher::renderAligned (const StretchSource& source, int frames, float* const* output,
                               const std::atomic<bool>& cancelled)
{
    auto& stretch = library->stretch;
    const int seekLength = stretch.outputSeekLength (1.0f);
    // With too few frames, every channel is zeroed (a negative count fills nothing) and the render
    // reports failure.
    if (frames < seekLength)
    {
        for (int c = 0; c < channelCount; ++c)
            std::fill (output[c], output[c] + std::max (frames, 0), 0.0f);
        return false;
    }

    // The library's exact-length render at rate 1, with the process step cut into pieces short
    // enough that a cancelled render stops within a few milliseconds.
    constexpr int piece = 16384;
    // The seek reads source frames 0..seekLength-1, which aligns output frame 0 with source frame
    // 0.
    stretch.outputSeek (SourceFrom { source, 0 }, seekLength);
    // The flush supplies the last seekLength output frames, so only the rest is processed.
    // Example: frames 40000 and seekLength 5000 give 35000 processed in pieces of 16384, 16384 and
    // 2232, and the flush fills frames 35000..39999.
    const int processed = frames - seekLength;
    for (int done = 0; done < processed; done += piece)
    {
        if (cancelled.load (std::memory_order_relaxed))
            return false;
        const int count = std::min (piece, processed - done);
        // Input starts after the frames the seek already consumed; at rate 1 each piece reads and
        // writes the same count.
        stretch.process (SourceFrom { source, seekLength + done }, count, OutputFrom { output, done }, count);
    }
    stretch.flush (OutputFrom { output, processed }, seekLength, 1.0f);
    // A cancel arriving during the final piece or the flush still reports failure.
    return ! cancelled.load (std::memory_order_relaxed);
}
} // namespace pliven
