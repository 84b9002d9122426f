#include "OnsetDetector.h"

#include <algorithm>
#include <iterator>

namespace pliven
{
void OnsetDetector::prepare (double sampleRate)
{
    rate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 48000.0;
    constexpr double twoPi = 6.283185307179586;
    highPassCoefficient = (float) std::exp (-twoPi * 80.0 / rate);
    attackCoefficient = (float) std::exp (-1.0 / (0.0005 * rate));
    releaseCoefficient = (float) std::exp (-1.0 / (0.015 * rate));
    shortPeakDecay = (float) std::exp (-1.0 / (0.35 * rate));
    longPeakDecay = (float) std::exp (-1.0 / (2.5 * rate));
    lookBack = (int32_t) std::min (1000.0, std::trunc (0.008 * rate));
    refractory = (int32_t) std::min (1.0e9, std::trunc (0.045 * rate));
    reset();
}

void OnsetDetector::reset()
{
    previousInput = 0.0f;
    highPassed = 0.0f;
    envelope = 0.0f;
    shortPeak = 0.0f;
    longPeak = 0.0f;
    std::fill (std::begin (envelopeRing), std::end (envelopeRing), 0.0f);
    lastOnset = -1000000000;
    pendingOnset = -1;
    pendingDeadline = 0;
    pendingPeak = 0.0f;
}

void OnsetDetector::beginHit (int64_t index)
{
    constexpr int64_t mask = ringSize - 1;

    // The floor of the rise: the lowest envelope over the look-back, including now.
    float floor = envelope;
    for (int64_t k = 1; k <= lookBack; ++k)
        floor = std::min (floor, envelopeRing[(index - k) & mask]);

    // The hit began where the envelope last stood at or below a fifth of its rise.
    const float threshold = floor + 0.2f * (envelope - floor);
    int64_t start = index - lookBack;
    for (int64_t k = 1; k <= lookBack; ++k)
    {
        if (envelopeRing[(index - k) & mask] <= threshold)
        {
            start = index - k;
            break;
        }
    }

    lastOnset = index;
    pendingOnset = start;
    pendingPeak = envelope;
    pendingDeadline = std::min<int64_t> (index + lookBack / 2, start + lookBack);
}

bool OnsetDetector::finish (int64_t& onset, float& strength)
{
    if (pendingOnset < 0)
        return false;
    onset = pendingOnset;
    strength = longPeak > 0.0f ? std::clamp (pendingPeak / longPeak, 0.1f, 1.0f) : 1.0f;
    pendingOnset = -1;
    return true;
}
} // namespace pliven
