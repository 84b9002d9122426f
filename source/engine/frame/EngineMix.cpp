// The engine's last stage of every chunk: the delayed track, the layers and the guide voices
// into the output (see OutputMix), with the output peaks for the editor.

#include "Engine.h"
#include "OutputMix.h"

namespace pliven
{
void Engine::beginMix (const ParamSnapshot&) noexcept
{
    // The coefficients are taken per chunk by mixChunk; nothing is kept per block.
}

void Engine::mixChunk (int64_t outputTime, int n, const BlockTiming& timing, const ParamSnapshot& params,
                       const float* layersL, const float* layersR, const float* ghostL, const float* ghostR,
                       float* outL, float* outR) noexcept
{
    OutputMix mix;
    mix.mixSmoothed = mixSmoothed;
    mix.drySmoothed = drySmoothed;
    mix.dryEnvelope = dryEnvelope;
    mix.limiterGain = limiterGain;
    mix.beginBlock (params, sampleRate);

    OutputPeaks peaks;
    const bool playingTiming = timing.playing && timing.samplesPerBeat > 0.0;
    if (playingTiming)
    {
        peaks.bins = outputPeaks;
        peaks.lastBin = &lastOutputBin;
        peaks.beat = (double) (outputTime - timing.start) / timing.samplesPerBeat + timing.beat;
        peaks.beatsPerSample = 1.0 / timing.samplesPerBeat;
    }

    const bool hasTrack = ! isInstrument && ! guideRingL.empty();
    // In FILL mode the output is the track re-worked by the fill program.
    float* fillL = nullptr;
    float* fillR = nullptr;
    if (hasTrack && mix.fillMode)
    {
        fillL = scratch[0];
        fillR = scratch[1];
        renderFillChunk (outputTime, n, fillL, fillR);
    }
    mix.mixChunk (n, outputTime, hasTrack ? guideRingL.data() : nullptr, hasTrack ? guideRingR.data() : nullptr,
                  ringMask, layersL, layersR, ghostL, ghostR, fillL, fillR, lastSoundTime, outL, outR,
                  playingTiming ? &peaks : nullptr);

    mixSmoothed = mix.mixSmoothed;
    drySmoothed = mix.drySmoothed;
    dryEnvelope = mix.dryEnvelope;
    limiterGain = mix.limiterGain;
}
} // namespace pliven
