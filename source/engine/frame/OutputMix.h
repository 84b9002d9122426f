#pragma once

#include "ParamSnapshot.h"

#include <cstdint>

namespace pliven
{
/** Where the output peaks of a chunk go: 48 bins per beat over 16 beats. Only used while the
    chunk's timing plays. */
struct OutputPeaks
{
    float* bins = nullptr;        // 768 bins
    int32_t* lastBin = nullptr;   // the bin written last, -1 after a reset
    double beat = 0.0;            // song position of the chunk's first sample
    double beatsPerSample = 0.0;
};

/** The last stage of every chunk: delayed track, layers, guide voices (or the fill) into the
    output, with smoothed mix and track levels, the guide-voice limiter, the output gain and
    a soft clip that leaves an untouched pass-through bit-exact. */
struct OutputMix
{
    // State carried between blocks (reset to 1, 1, 0, 1).
    float mixSmoothed = 1.0f;
    float drySmoothed = 1.0f;
    float dryEnvelope = 0.0f;
    float limiterGain = 1.0f;

    // Per-block values, set by beginBlock.
    float outputGain = 1.0f;
    float smoothing = 0.0f;
    float envelopeRelease = 0.0f;
    float recovery = 0.0f;
    int64_t dryWindow = 192000;
    float mixTarget = 1.0f;
    float dryTarget = 1.0f;
    bool fillMode = false;

    void reset() noexcept;

    /** Takes the block's parameters; every value is made safe here so no parameter can make
        the output non-finite. */
    void beginBlock (const ParamSnapshot& params, double rate) noexcept;

    /** Mixes n samples of output time t.
        ringL/ringR/ringMask: the input history (ringL null when there is no track: the instrument).
        layers, ghost: the layers bus and the guide-voice bus (may be null: silence).
        fillL/fillR: in FILL mode the re-worked track after its amount and cross-fade (null:
        the track itself). lastSoundTime: when something of the plug-in last sounded.
        outR may be null. peaks may be null (timing not playing). */
    void mixChunk (int n, int64_t t,
                   const float* ringL, const float* ringR, uint64_t ringMask,
                   const float* layersL, const float* layersR,
                   const float* ghostL, const float* ghostR,
                   const float* fillL, const float* fillR,
                   int64_t lastSoundTime,
                   float* outL, float* outR,
                   const OutputPeaks* peaks) noexcept;

    /** The output's soft clip: values up to 0.7 pass, above it they approach 1 smoothly.
        A value that is not a number becomes 0. */
    static float softClip (float x) noexcept;
};
} // namespace pliven
