#pragma once

#include "AnalyserDsp.h"

#include <cmath>
#include <cstdint>

namespace pliven
{
/** Follows the pitch of a monophonic signal in real time and gathers how much of each pitch
    class it heard. The input is averaged down to about 11 kHz; every 128 analysis samples a
    cumulative-mean-normalised difference over the newest 512 + maxLag samples picks the
    period, a five-value median smooths the pitch, and each analysis is stamped into a pitch
    history so that the pitch at a past time can be looked up (pitchAt).

    Fixed-size, allocation-free and lock-free: safe on the audio thread. prepare() must run
    before the first sample (it also resets). Non-finite input counts as silence. */
struct PitchTracker
{
    static constexpr int ringSize = 2048;
    static constexpr int lagSize = 1024;
    static constexpr int historySize = 4096;

    float chroma[12] = {};
    int32_t decimation = 4;
    int32_t hop = 128;
    int32_t frameLength = 512;
    int32_t maxLag = 230;
    int32_t minLag = 11;
    int32_t decimationCount = 0;
    double analysisRate = 12000.0;
    float decimationSum = 0.0f;
    float ring[ringSize] = {};
    int32_t ringWrite = 0;
    int32_t sinceAnalysis = 0;
    float lagFunction[lagSize] = {};
    float window[lagSize] = {};
    float recentPitches[5] = {};
    int32_t recentCount = 0;
    float pitchHistory[historySize] = {};
    int64_t lastFrame = -1;
    float pitch = -1.0f;
    float confidence = 0.0f;

    /** Derives the decimation (rate / 11025, rounded), the analysis rate and the lag range
        (about 45 Hz to 1300 Hz) for the rate, then resets. A rate that is not positive counts
        as 48000 Hz. */
    void prepare (double sampleRate);

    /** Clears chroma, ring, counters and the pitch history; the pitch becomes unvoiced. */
    void reset();

    /** Feeds one input sample; sampleIndex is the caller's running clock of that sample. Runs
        one analysis every `hop` analysis samples. */
    inline void push (float sample, int64_t sampleIndex)
    {
        float x = analyserDsp::saneSample (sample);
        decimationSum += x;
        if (++decimationCount < decimation)
            return;

        float average = decimationSum / (float) decimation;
        if (std::abs (average) < 1.0e-30f)
            average = 0.0f;
        ring[ringWrite] = average;
        ringWrite = (ringWrite + 1) & (ringSize - 1);
        decimationSum = 0.0f;
        decimationCount = 0;
        if (++sinceAnalysis >= hop)
        {
            sinceAnalysis = 0;
            analyse (sampleIndex);
        }
    }

    /** The pitch (MIDI note, fractional) of the analysis frame that covers sampleIndex; the
        newest frame's for later times; −1 when unvoiced, before the first analysis or more
        than 4000 frames back. */
    float pitchAt (int64_t sampleIndex) const;

private:
    void analyse (int64_t sampleIndex);
};
} // namespace pliven
