#pragma once

#include <cstdint>

namespace pliven
{
struct SampleData;

/** The voice of the Tones warp: a pitch-synchronous overlap-add of grains cut at the sample's
    pitch marks. The source position advances by the speed per output sample; voiced grains are
    spaced by the local period divided by the transposition, unvoiced grains keep the source
    spacing. tune pulls each voiced grain from the sample's tracked pitch towards the played
    note's root; the formant factor narrows or widens the grains and reads them faster or
    slower, which moves the spectral envelope without moving the pitch.

    Everything is fixed-size: two output rings and a shared window table; grains are read
    through the sinc bank. Audio thread only (start and render). */
class TonesVoice
{
public:
    static constexpr int ringSize = 16384;
    static constexpr int maxGrainsPerSample = 64;

    /** Plays `sample` from source frame `position` at `speed` until `endFrame`. */
    void start (const SampleData* sample, double position, double speed, int endFrame) noexcept;

    /** Writes n output samples (overwrites). root < 0: none. */
    void render (float* left, float* right, int n, double speed, float semitones, float root, float tune,
                 float formant) noexcept;

    /** Index of the mark nearest to a source frame (moves the search hint). */
    int nearestMark (double sourceFrame) noexcept;

    /** Re-synchronises a playing voice: a jump of more than 1.5 frames searches the next
        grain's mark anew. */
    void relocate (double sourceFrame) noexcept;

    /** No more grains will start and the last one has been played out. */
    bool done() const noexcept { return finished && (double) outputTime > lastGrainEnd; }

    /** Forgets the sample (the engine's reset). */
    void stop() noexcept;

    double sourcePosition = 0.0;   // source frame of the current output sample

private:
    void startGrains (double speed, float semitones, float root, float tune, double formantFactor) noexcept;
    int lastMarkAtOrBefore (double frame) const noexcept;

    float ring[2][ringSize] = {};
    const SampleData* sample = nullptr;
    double nextGrainIn = 0.0;      // output samples until the centre of the next grain
    double lastGrainEnd = 0.0;     // latest output time a grain touched
    int64_t outputTime = 0;
    int32_t markCursor = 1;
    int32_t lastGrainMark = -1;
    int32_t grainMark = 1;
    int32_t endFrame = 0;
    bool reversed = false;
    bool markChosen = false;
    bool finished = true;
};
} // namespace pliven
