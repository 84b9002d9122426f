#pragma once

#include "Stretcher.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pliven
{
struct SampleData;

/** The voice of the Complex warp: streams a region of a sample, looped or not, through a stretch
    object at any speed from 0.1 to 8, transposed by up to +-24 semitones, with a formant shift of
    up to +-12 semitones. The engine owns two per layer slot and a spare, prepares them when it is prepared
    and starts and renders them on the audio thread, where they allocate nothing. */
class ComplexVoice
{
public:
    /** Seed of every voice's stretch object: the same start always sounds the same. */
    static constexpr long seed = 1234;

    /** Configures the stretch object for two channels at this rate (allocates) and forgets the
        sample. Never on the audio thread. stepPhase (0 to 1, of the interval between two
        spectral steps) sets where in the host's blocks this voice's steps fall: the heavy steps
        of voices that start together would otherwise fall in the same blocks. */
    void prepare (double sampleRate, double stepPhase = 0.0);

    /** Plays `sample` from frame `position` at `speed` over regionStart..regionEnd; with a
        loopLength above 1 frame the input wraps back to regionStart after that many frames.
        The output seek happens here, so the first rendered frame plays `position`; it makes
        the output before that frame at the transposition and formant the note starts with
        (the stretch's last ones would spoil the note's first 90 ms). With a step phase, the
        seek goes that many output frames earlier and those frames are rendered and dropped. */
    void start (const SampleData* sample, double position, double speed, int regionStart, int regionEnd,
                double loopLength, float semitones = 0.0f, float formant = 0.0f, bool compensate = false) noexcept;

    /** The audio thread's half of a start at speed 1 without a loop whose seek runs elsewhere:
        takes the start and its tuning and copies the frames the output seek and the lead-in read
        into a buffer of this voice's own, so that seekStaged never reads the sample (which may go
        while the seek runs). False when the voice cannot take it (not prepared, no sample). */
    bool stageStart (const SampleData* sample, int64_t position, int regionStart, int regionEnd, float semitones,
                     float formant, bool compensate) noexcept;

    /** The output seek and lead-in of the staged start, from the buffer alone: on whichever
        thread owns the voice. It sounds exactly as start would have (the same input, seed and
        tuning). */
    void seekStaged() noexcept;

    /** Writes n frames (overwrites): silence before prepare, without a sample or for n < 1. */
    void render (float* left, float* right, int n, double speed, float semitones, float formant,
                 bool compensate) noexcept;

    /** Forgets the sample (the engine's reset). */
    void stop() noexcept { sample = nullptr; }

    /** Takes over another voice's start: its stretch object, seeked, and where it reads. The
        other voice keeps this one's stretch object and is left without a sample. */
    void adopt (ComplexVoice& started) noexcept;

    /** The ideal source position reached so far. The engine ends a voice that has passed its
        region and moves a looping one back in step with the song by nudging it. */
    double inputTime = 0.0;

private:
    StretchSource source() const noexcept;
    /** Advances the ideal input position by n output frames at speed g; returns the input
        frames the stretch object takes for them (at most 8n + 64). */
    int inputFor (int n, double g) noexcept;
    /** Renders the start's lead-in from `needed` input frames at `first`, and drops it. */
    void playLeadIn (const StretchSource& from, int64_t first, int needed) noexcept;
    /** Transposition (held to +-24) and formant shift (held to +-12) for what comes next. */
    void tune (float semitones, float formant, bool compensate) noexcept;

    std::unique_ptr<Stretcher> stretch = std::make_unique<Stretcher> (seed);
    std::vector<float> stagedLeft, stagedRight;   // a staged start's input, sized in prepare
    int stagedLength = 0, stagedSeek = 0;         // its frames, and those its output seek takes
    std::vector<float> droppedLeft, droppedRight; // a start's lead-in, sized in prepare
    int leadIn = 0;                               // output frames of the step phase
    const SampleData* sample = nullptr;
    double loopLength = 0.0;
    double sampleRate = 48000.0;
    int64_t inputWritten = 0;   // the next source frame handed to the stretch object
    int32_t regionStart = 0, regionEnd = 0;
};
} // namespace pliven
