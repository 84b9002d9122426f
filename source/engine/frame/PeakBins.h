#pragma once

#include <cmath>
#include <cstdint>

namespace pliven
{
/** The guide and output peak rings the editor draws: 48 bins per beat over 16 beats. */
constexpr int peakBinsPerBeat = 48;
constexpr int peakBinCount = 768;

/** Raises the bin of the song position `beat` to `value`. Entering a new bin clears it first, so
    each bin holds the peak of its latest pass. Positions that are not finite are skipped. */
inline void notePeak (float* bins, int32_t& lastBin, double beat, float value) noexcept
{
    if (! (std::fabs (beat) < 1.0e15))
        return;
    auto bin = (int32_t) (((int64_t) std::floor (beat * peakBinsPerBeat)) % peakBinCount);
    if (bin < 0)
        bin += peakBinCount;
    if (bin != lastBin)
    {
        bins[bin] = 0.0f;
        lastBin = bin;
    }
    if (value > bins[bin])
        bins[bin] = value;
}
} // namespace pliven
