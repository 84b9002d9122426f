#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace pliven
{
/** Where a stretch object reads its input: frame k of one or two channels, wrapped back to the
    region's start after `loop` frames when there is a loop, silent outside the region and the
    audio. Reading allocates nothing. */
struct StretchSource
{
    const float* channels[2] {};   // the same pointer twice for one channel
    int64_t frames = 0;
    int64_t regionStart = 0, regionEnd = 0;
    int64_t loop = 0;              // loop length in frames; 0: no loop

    float read (int channel, int64_t k) const noexcept
    {
        if (loop > 0)
        {
            k = (k - regionStart) % loop;
            k = regionStart + (k < 0 ? k + loop : k);
        }
        const bool inside = k >= regionStart && k < regionEnd && k >= 0 && k < frames;
        return inside ? channels[channel & 1][k] : 0.0f;
    }

    /** The whole of one or two channels, from frame 0, without a loop. */
    static StretchSource whole (const float* left, const float* right, int64_t frames) noexcept
    {
        return { { left, right }, frames, 0, frames, 0 };
    }
};

/** Our one door to the Signalsmith Stretch library: the only code that includes its header
    (a large one), offering the calls the Complex voice and the pitch-shift bank make. */
class Stretcher
{
public:
    /** The library's random phases follow the seed, so the same calls give the same sound. */
    explicit Stretcher (long seed);
    ~Stretcher();
    Stretcher (const Stretcher&) = delete;
    Stretcher& operator= (const Stretcher&) = delete;

    /** The library's default preset (block 0.12 s, interval 0.03 s) for 1 or 2 channels; with
        split computation each spectral step is spread over the interval that follows it, for
        one interval more of output latency. Allocates: never on the audio thread. */
    void configure (int channels, double sampleRate, bool splitComputation);
    bool isConfigured() const noexcept { return configured; }

    /** Transposition; tonalityLimit is a fraction of the sample rate. Drops any custom map. */
    void setTranspose (float semitones, float tonalityLimit) noexcept;
    /** Formant shift; with compensation the spectral envelope stays in place while the pitch
        moves (and then moves by the shift). */
    void setFormant (float semitones, bool compensatePitch) noexcept;

    /** Output frames between two spectral steps. */
    int interval() const noexcept;
    int inputLatency() const noexcept;
    int outputLatency() const noexcept;
    /** Input frames an output seek takes at this playback rate. */
    int outputSeekLength (double playbackRate) const noexcept;

    /** Restarts the stream so that the next output frame plays source frame `first`: reads
        `length` frames from there (the output seek length) and makes the output that precedes
        it. */
    void outputSeek (const StretchSource& source, int64_t first, int length) noexcept;

    /** Takes `inputFrames` source frames from `first` and writes `outputFrames` frames into
        output[0..channels-1] (overwrites). */
    void process (const StretchSource& source, int64_t first, int inputFrames, float* const* output,
                  int outputFrames) noexcept;

    /** Exact-length rendering at playback rate 1 into output[c] (`frames` values each), aligned
        with the source: output seek, process, then the rest flushed out. False when the source
        is shorter than the seek length (the output is then zero) or when cancelled (the output
        is then incomplete); a cancel is seen within a few ms. Allocates. */
    bool renderAligned (const StretchSource& source, int frames, float* const* output,
                        const std::atomic<bool>& cancelled);

private:
    struct Library;
    std::unique_ptr<Library> library;
    int channelCount = 2;
    bool configured = false;
};
} // namespace pliven
