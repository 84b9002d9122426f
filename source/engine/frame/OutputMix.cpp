/*
 * Mixes each chunk's output one sample at a time. beginBlock turns the block's parameters into
 * targets and per-sample coefficients, and mixChunk reads only those, so beginBlock must run first
 * in every block. mixChunk reads the delayed input from a masked ring and blends it either with
 * the fill signal or with the layers and guide-voice buses. The smoothed levels, the dry envelope
 * and the limiter gain carry over between blocks, and reset restores them.
 */
#include "OutputMix.h"
#include "PeakBins.h"

#include <cmath>

namespace pliven
{
namespace
{
    // v == v is false only for NaN, which gets the fallback; infinities clamp to the bounds.
    float safeClamp (float v, float lo, float hi, float fallback) noexcept
    {
        if (! (v == v))
            return fallback;
        return v < lo ? lo : (v > hi ? hi : v);
    }
}

void OutputMix::reset() noexcept
{
    mixSmoothed = 1.0f;
    drySmoothed = 1.0f;
    dryEnvelope = 0.0f;
    limiterGain = 1.0f;
}

void OutputMix::beginBlock (const ParamSnapshot& params, double rate) noexcept
{
    // The negated test also rejects NaN.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;
    const float db = safeClamp (params.output, -120.0f, 24.0f, 0.0f);
    outputGain = db == 0.0f ? 1.0f : (float) std::pow (10.0, db / 20.0);
    // One-pole coefficient 1 - exp(-1/(τ·rate)): at 48 kHz with τ = 10 ms it is about 0.00208 per
    // sample. envelopeRelease and recovery use 80 ms and 60 ms the same way.
    smoothing = (float) (1.0 - std::exp (-1.0 / (0.01 * rate)));
    envelopeRelease = (float) std::exp (-1.0 / (0.08 * rate));
    recovery = (float) (1.0 - std::exp (-1.0 / (0.06 * rate)));
    // Four seconds of samples: the dry target applies only this long after lastSoundTime.
    dryWindow = (int64_t) (4.0 * rate);
    mixTarget = safeClamp (params.mix, 0.0f, 1.0f, 1.0f);
    dryTarget = safeClamp (params.dry, 0.0f, 1.0f, 1.0f);
    fillMode = params.mode == 2;

    // Recover from a state a bad value may have left behind.
    if (! std::isfinite (mixSmoothed)) mixSmoothed = mixTarget;
    if (! std::isfinite (drySmoothed)) drySmoothed = dryTarget;
    if (! std::isfinite (dryEnvelope)) dryEnvelope = 0.0f;
    if (! std::isfinite (limiterGain)) limiterGain = 1.0f;
}

float OutputMix::softClip (float x) noexcept
{
    if (! (x == x))
        return 0.0f;
    const float a = std::fabs (x);
    if (a <= 0.7f)
        return x;
    const float y = 0.7f + 0.3f * std::tanh ((a - 0.7f) / 0.3f);
    return x < 0.0f ? -y : y;
}

void OutputMix::mixChunk (int n, int64_t t,
                          const float* ringL, const float* ringR, uint64_t ringMask,
                          const float* layersL, const float* layersR,
                          const float* ghostL, const float* ghostR,
                          const float* fillL, const float* fillR,
                          int64_t lastSoundTime,
                          float* outL, float* outR,
                          const OutputPeaks* peaks) noexcept
{
    // A null right channel reuses the left, so mono buses feed both outputs.
    if (ringR == nullptr)
        ringR = ringL;
    if (layersR == nullptr) layersR = layersL;
    if (ghostR == nullptr) ghostR = ghostL;
    if (fillR == nullptr) fillR = fillL;

    for (int j = 0; j < n; ++j)
    {
        const int64_t u = t + j;
        float dryL = 0.0f, dryR = 0.0f;
        // Negative output times read silence; the mask wraps u into the ring, so the ring length
        // must be a power of two with ringMask one less.
        if (ringL != nullptr && u >= 0)
        {
            const uint64_t index = (uint64_t) u & ringMask;
            dryL = ringL[index];
            dryR = ringR[index];
        }

        mixSmoothed += (mixTarget - mixSmoothed) * smoothing;
        // Snapping once within 1e-6 lets the level reach its target exactly instead of approaching
        // it forever.
        if (std::fabs (mixTarget - mixSmoothed) < 0.000001f)
            mixSmoothed = mixTarget;

        float oL, oR;
        if (fillMode)
        {
            const float wL = fillL != nullptr ? fillL[j] : dryL;
            const float wR = fillR != nullptr ? fillR[j] : dryR;
            oL = dryL + (wL - dryL) * mixSmoothed;
            oR = dryR + (wR - dryR) * mixSmoothed;
        }
        else
        {
            // Peak follower: instant attack, exponential release.
            const float dryPeak = std::fmax (std::fabs (dryL), std::fabs (dryR));
            if (dryPeak > dryEnvelope)
                dryEnvelope = dryPeak;
            else
                dryEnvelope *= envelopeRelease;

            // Outside the window the track plays at full level whatever dryTarget is.
            const float target = (u - lastSoundTime < dryWindow) ? dryTarget : 1.0f;
            drySmoothed += (target - drySmoothed) * smoothing;
            if (std::fabs (target - drySmoothed) < 0.000001f)
                drySmoothed = target;

            const float gL = ghostL != nullptr ? ghostL[j] : 0.0f;
            const float gR = ghostR != nullptr ? ghostR[j] : 0.0f;
            const float ceiling = std::fmax (0.02f, 1.41f * dryEnvelope);
            const float g = std::fmax (std::fabs (gL), std::fabs (gR)) * mixSmoothed;
            // The gain recovers first and is then checked, so a sample right after a pull-down
            // cannot creep over the ceiling by the recovery step.
            const float recovered = limiterGain + (1.0f - limiterGain) * recovery;
            // Example: dryPeak 0.3 and envelope 0.5 give ceiling 0.705. A ghost peak g of 0.6 with
            // recovered 1 sums to 0.9, which is over the ceiling, so the gain becomes (0.705 -
            // 0.3) / 0.6 = 0.675. The limit holds only while the dry level is above 0.5.
            if (drySmoothed > 0.5f && g > 1e-9f && g * recovered + dryPeak > ceiling)
                limiterGain = std::fmax (0.0f, (ceiling - dryPeak) / g);
            else
                limiterGain = recovered;

            const float lL = layersL != nullptr ? layersL[j] : 0.0f;
            const float lR = layersR != nullptr ? layersR[j] : 0.0f;
            // Only the guide-voice bus is limited; the layers bus passes at the mix level.
            oL = (limiterGain * gL + lL) * mixSmoothed + drySmoothed * dryL;
            oR = (limiterGain * gR + lR) * mixSmoothed + drySmoothed * dryR;
        }

        oL *= outputGain;
        oR *= outputGain;

        // Only what differs from the delayed input is clipped, so an untouched pass-through
        // stays bit-exact even above 0.7.
        if (oL != dryL || oR != dryR)
        {
            oL = softClip (oL);
            oR = softClip (oR);
        }
        else
        {
            // Equal is not always the same bits: 0 + -0.0 gives +0.0. The input's own samples go out.
            oL = dryL;
            oR = dryR;
        }

        outL[j] = oL;
        if (outR != nullptr)
            outR[j] = oR;

        // Each sample's peak is the mean of both channels' magnitudes, placed at its own beat.
        if (peaks != nullptr && peaks->bins != nullptr)
            notePeak (peaks->bins, *peaks->lastBin, peaks->beat + j * peaks->beatsPerSample,
                      (std::fabs (oL) + std::fabs (oR)) * 0.5f);
    }
}
} // namespace pliven
