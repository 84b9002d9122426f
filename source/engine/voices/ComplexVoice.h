#pragma once

#include "Stretcher.h"

#include <cstdint>
#include <memory>

namespace pliven
{
struct SampleData;

/** The voice of the Complex warp: streams a region of a sample, looped or not, through the
    stretcher at any speed from 0.1 to 8, transposed by up to +-24 semitones, with a formant
    shift of up to +-12 semitones. The engine owns two per layer slot, prepares them when it is
    prepared and starts and renders them on the audio thread, where they allocate nothing. */
class ComplexVoice
{
public:
    /** Configures the stretcher for two channels at this rate (allocates) and forgets the
        sample. Never on the audio thread. */
    void prepare (double sampleRate);

    /** Plays `sample` from frame `position` at `speed` over regionStart..regionEnd; with a
        loopLength above 1 frame the input wraps back to regionStart after that many frames.
        The stretcher is primed on the next render, once the transposition is known. */
    void start (const SampleData* sample, double position, double speed, int regionStart, int regionEnd,
                double loopLength) noexcept;

    /** Writes n frames (overwrites): silence before prepare, without a sample or for n < 1.
        Whatever priming or stretching the frames need is done here and now. */
    void render (float* left, float* right, int n, double speed, float semitones, float formant,
                 bool compensate) noexcept;

    /** One piece of the stretcher's work ahead of render, with the values render will be given:
        the start's priming first, then stream for later blocks. Returns false when there was
        nothing to do or no room. */
    bool workAhead (double speed, float semitones, float formant, bool compensate) noexcept;

    /** Output frames render can write without asking Rubber Band for more (0 while the start
        is not primed or without a sample). */
    int framesReady() const noexcept;

    /** Rendered since its start (or since the start it adopted). */
    bool hasSounded() const noexcept { return sounding; }

    /** Takes over another voice's start with everything its stretcher has primed; the other
        voice is left without a sample. */
    void adopt (ComplexVoice& primed) noexcept;

    /** Forgets the sample (the engine's reset). */
    void stop() noexcept { sample = nullptr; }

    /** The ideal source position reached so far. The engine ends a voice that has passed its
        region and moves a looping one back in step with the song by nudging it. */
    double inputTime = 0.0;

    const Stretcher& stretcher() const noexcept { return *stretch; }

private:
    static void readInput (void* context, int64_t first, int count, float* left, float* right) noexcept;
    /** Sets the transposition and formant and, for a new start, primes the stream at them. */
    void follow (double pace, float semitones, float formant, bool compensate) noexcept;

    std::unique_ptr<Stretcher> stretch = std::make_unique<Stretcher>();
    const SampleData* sample = nullptr;
    double loopLength = 0.0;
    int32_t regionStart = 0, regionEnd = 0;
    bool seekPending = false;   // started: the stream is primed on the first render or piece of work
    bool sounding = false;      // rendered since its start
};
} // namespace pliven
