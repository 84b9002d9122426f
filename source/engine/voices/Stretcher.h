#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace pliven
{
/** Our one door to the Rubber Band library (R3 engine): the only code that includes its header.

    A real-time stretcher streams a source at any speed (0.1..8) with a transposition of up to
    +-24 semitones and a formant shift of up to +-12 semitones, without allocating once it is
    configured. Rubber Band's stretch ratio is the only thing moved on the audio thread: its
    pitch scale stays 1 forever (a new pitch scale would allocate), so the transposition is
    made by our own sinc bank, which reads Rubber Band's output faster or slower than it is
    written while the stretch ratio makes up the difference in length.

    Rubber Band chooses how much input it takes, so the stretcher keeps its own idea of where
    the output stands in the source (advanced by the speed per output frame) and mends every
    gap between that and what Rubber Band does by skipping or repeating source frames at its
    input: the jumps the owner asks for, and the shift that a new stretch ratio leaves behind
    (the audio already inside Rubber Band keeps its old pace). */
class Stretcher
{
public:
    /** Where the input comes from: read `count` frames from source frame `first` into the two
        channel buffers. Called on the audio thread; must not allocate. */
    struct Source
    {
        void* context = nullptr;
        void (*read) (void* context, int64_t first, int count, float* left, float* right) noexcept = nullptr;
    };

    Stretcher();
    ~Stretcher();
    Stretcher (const Stretcher&) = delete;
    Stretcher& operator= (const Stretcher&) = delete;

    /** Creates the real-time stretch object for two channels at this rate and sizes every
        buffer. Allocates: never on the audio thread. */
    void configure (double sampleRate);
    bool isConfigured() const noexcept { return stretcher != nullptr; }

    /** Transposition for the following output, semitones (held to +-24). */
    void setTranspose (float semitones) noexcept;

    /** Formant shift in semitones (held to +-12). With compensation the spectral envelope stays
        where it is while the pitch moves (then moves by the shift); without, it moves with the
        pitch as well. */
    void setFormant (float semitones, bool compensatePitch) noexcept;

    /** Source frames fed ahead of the start (Rubber Band's start pad). */
    int inputLatency() const noexcept;
    /** Output frames the stretch object holds back (Rubber Band's start delay). */
    int outputLatency() const noexcept;

    /** Restarts the stream so that the next output frame is source frame `frame`: the frames
        before it prime the stretch object and its delay is dropped on the next process call. */
    void seek (const Source& source, int64_t frame, double speed) noexcept;

    /** Writes n output frames (overwrites). idealPosition is the source frame the first of them
        should play; the stream is held to it. Frames the stretch object could not deliver within
        the block's input budget are silent and counted as underruns. */
    void process (const Source& source, double idealPosition, double speed, float* left, float* right, int n) noexcept;

    /** Output frames filled with silence because the stretch object had none ready. */
    int64_t underrunFrames() const noexcept { return underruns; }

    /** Output frames that can be written from what the stretch object already made, without
        asking it for more (0 until a seek's start delay has been dropped). */
    int framesReady() const noexcept;

    /** One piece of Rubber Band's work ahead of need: hands it the input it asks for and keeps
        what it makes. A start (its pad and delay) takes about three such pieces; a stream at
        its own pace one per 512 output frames. Returns false when the buffer has no room. */
    bool workAhead (const Source& source) noexcept;

    /** Pieces of Rubber Band's work done so far (each hand-over of input after a seek). */
    int64_t workDone() const noexcept { return pieces; }

    /** Off-line, exact-length transposition of whole channels (1 or 2): output[c] receives
        `frames` values aligned with the input. keepAttacks keeps hits in place at nearly three
        times the cost (for percussive material); otherwise the render is fastest and keeps
        the pitch exact. Returns false when cancelled (the output is then incomplete).
        Allocates freely; throws what the allocator throws. */
    static bool renderTransposed (const float* const* input, int channels, int frames, double sampleRate,
                                  float semitones, bool compensateFormants, bool keepAttacks,
                                  float* const* output, const std::atomic<bool>& cancelled);

private:
    void applyRatio (double speed) noexcept;
    /** Takes Rubber Band's output until the stream reaches lastNeeded, feeding it at most about
        `budget` source frames; short of that, the reads beyond the stream are underruns. */
    void fillOutput (const Source& source, double lastNeeded, int budget) noexcept;
    /** Moves what Rubber Band has ready into the buffer (dropping the start delay first);
        false when the buffer is full. */
    bool takeAvailable() noexcept;
    /** Hands Rubber Band the input it asks for, after the splice; returns the frames fed. */
    int feedRequired (const Source& source) noexcept;
    void feed (const Source& source, int count) noexcept;
    void dropConsumed() noexcept;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    static constexpr int maxFeed = 4096;   // most source frames handed over in one call

    // Rubber Band's output, read through the sinc bank at `transpose` frames per output frame.
    std::vector<float> outL, outR;   // bufferSize frames
    int bufferSize = 0;
    int buffered = 0;                // valid frames in outL/outR
    double bufferStart = 0.0;        // stream index of outL[0]
    double readPosition = 0.0;       // stream index the next output frame reads
    int64_t toDiscard = 0;           // start delay still to drop

    std::vector<float> inL, inR;     // one feed of source frames

    int64_t cursor = 0;              // next source frame handed to Rubber Band
    double splice = 0.0;             // source frames still to skip (+) or repeat (-)
    double modelPosition = 0.0;      // source frame of the next output frame
    double sourcePerStream = 1.0;    // source frames per stream frame (the inverse stretch ratio)
    double transpose = 1.0;          // stream frames read per output frame
    double formantFactor = 1.0;
    bool formantCompensated = false;
    double appliedFormantScale = -1.0;
    double shiftPerRatioStep = 0.0;  // source frames a unit change of sourcePerStream leaves behind
    int64_t underruns = 0;
    int64_t pieces = 0;
};
} // namespace pliven
