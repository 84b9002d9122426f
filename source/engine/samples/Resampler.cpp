/*
 * Resamples one channel by windowed-sinc interpolation. A shared table, built once, holds a
 * Kaiser-windowed sinc sampled sincTableResolution times per zero crossing. Each output sample is
 * a weighted sum of nearby inputs, divided by the sum of the weights. The cut-off is lowered in
 * proportion when downsampling, so the sinc widens.
 */
#include "Resampler.h"

#include "SincBank.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pliven
{
namespace
{
std::array<float, sincTableSize> buildSincTable()
{
    std::array<float, sincTableSize> table {};
    const double i0Beta = I0 (9.0);
    for (int i = 0; i < sincTableSize; ++i)
    {
        const double x = (double) i / sincTableResolution;
        // Past the last zero crossing the window ends, so the table is zero there.
        if (x >= (double) sincTableCrossings)
        {
            table[(size_t) i] = 0.0f;
            continue;
        }
        const double t = std::min (1.0, x / sincTableCrossings);
        const double sinc = x < 1.0e-9 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
        const double window = I0 (9.0 * std::sqrt (std::max (0.0, 1.0 - t * t))) / i0Beta;
        table[(size_t) i] = (float) (sinc * window);
    }
    return table;
}
} // namespace

const float* sincTable()
{
    // A function-local static is built once, and its initialisation is thread-safe in C++11.
    static const std::array<float, sincTableSize> table = buildSincTable();
    return table.data();
}

void resampleChannel (const float* input, int count, double fromRate, double toRate,
                      std::vector<float>& output)
{
    if (count <= 0 || input == nullptr)
    {
        output.clear();
        return;
    }

    // Equal rates, or a rate that is not positive (NaN included), copy the input unchanged.
    if (std::abs (fromRate - toRate) < 0.000001 || ! (fromRate > 0.0) || ! (toRate > 0.0))
    {
        output.assign (input, input + count);
        return;
    }

    const float* table = sincTable();
    const double r = fromRate / toRate;                       // input samples per output sample
    // Example: 48000 to 44100 Hz gives c = 0.97 * 0.91875, about 0.891, so halfWidth = ceil(16 /
    // 0.891) = 18 taps each side.
    const double c = 0.97 * std::min (1.0, toRate / fromRate); // cut-off, fraction of input Nyquist
    const int64_t halfWidth = (int64_t) std::ceil (16.0 / c);
    // At r of about 1.0884, 48000 inputs give 44100 outputs, and there is always at least one.
    const int64_t outCount = std::max<int64_t> (1, (int64_t) std::floor ((double) count / r));
    const double scale = c * sincTableResolution;

    output.resize ((size_t) outCount);
    float* out = output.data();

    for (int64_t n = 0; n < outCount; ++n)
    {
        const double p = (double) n * r;
        const int64_t m = (int64_t) std::floor (p);
        const int64_t firstTap = std::max<int64_t> (0, m - halfWidth + 1);
        const int64_t lastTap = std::min<int64_t> (m + halfWidth, (int64_t) count - 1);

        double sum = 0.0, weightSum = 0.0;
        for (int64_t i = firstTap; i <= lastTap; ++i)
        {
            // Scaling by c stretches the sinc across more inputs, which lowers its cut-off.
            const double x = std::abs ((double) i - p) * scale;
            const int k = (int) x;
            // Keeps k + 1 inside the table for the linear interpolation.
            if (k < sincTableSize - 2)
            {
                const double w = (double) table[k] + ((double) table[k + 1] - (double) table[k]) * (x - k);
                sum += (double) input[i] * w;
                weightSum += w;
            }
        }
        // Dividing by the weight sum keeps a constant input constant, even at the edges where taps
        // are cut off.
        out[n] = weightSum > 1.0e-9 ? (float) (sum / weightSum) : 0.0f;
    }
}
} // namespace pliven
