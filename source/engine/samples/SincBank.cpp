/*
 * Builds, once and on first use, a bank of seven Kaiser-windowed sinc kernels in polyphase form,
 * using a power-series I0 for the window. Each kernel holds 257 rows of coefficients over one
 * frame of fractional offset. Every row is normalised to sum to one. prepareSincBank forces both
 * this bank and the resampler's table to be built ahead of time.
 */
#include "SincBank.h"

#include "Resampler.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
double I0 (double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 39; ++k)
    {
        const double q = x / (2.0 * k);
        term *= q * q;
        sum += term;
    }
    return sum;
}

namespace
{
SincBank buildBank()
{
    // These cut-offs must stay equal to the ones SincBank::kernelFor chooses from.
    static constexpr int taps[SincBank::numKernels] = { 32, 40, 48, 64, 80, 96, 128 };
    static constexpr float cutoffs[SincBank::numKernels] = { 1.0f, 0.8f, 0.66f, 0.5f, 0.4f, 0.33f, 0.25f };

    const double i0Beta = I0 (9.0);
    SincBank bank;
    for (int i = 0; i < SincBank::numKernels; ++i)
    {
        auto& kernel = bank.kernels[(size_t) i];
        const int n = taps[i];
        const int half = n / 2;
        const double fc = (double) cutoffs[i];
        kernel.taps = n;
        kernel.cutoff = cutoffs[i];
        kernel.coefficients.assign ((size_t) n * SincBank::numPhases, 0.0f);

        std::vector<double> row ((size_t) n);
        for (int j = 0; j < SincBank::numPhases; ++j)
        {
            // Row 256 is an offset of a whole frame, so tapsAt can interpolate between rows 255
            // and 256.
            const double f = j / 256.0;
            double sum = 0.0;
            for (int k = 0; k < n; ++k)
            {
                // This matches tapsAt, whose first tap is at floor(position) - n/2 + 1. With 32
                // taps (half 16), tap 15 at offset 0 has g = 0 and sits on the read frame.
                const double g = k + 1 - half - f; // the tap's distance from the read position
                const double t = std::min (1.0, std::abs (g) / half);
                const double window = I0 (9.0 * std::sqrt (std::max (0.0, 1.0 - t * t))) / i0Beta;
                double value;
                // For the full-band kernel, integer distances give exactly 1 at the centre and 0
                // elsewhere, so reads at whole frames reproduce the sample.
                if (i == 0 && std::abs (g - std::round (g)) < 1.0e-9)
                {
                    value = std::abs (g) < 1.0e-9 ? 1.0 : 0.0;
                }
                else
                {
                    const double y = fc * g;
                    const double sinc = std::abs (y) < 1.0e-9 ? 1.0 : std::sin (M_PI * y) / (M_PI * y);
                    value = fc * sinc * window;
                }
                row[(size_t) k] = value;
                sum += value;
            }
            // The division makes each row's gain at DC exactly one. A row whose sum is near zero
            // is left unscaled.
            const double norm = std::abs (sum) > 1.0e-9 ? 1.0 / sum : 1.0;
            for (int k = 0; k < n; ++k)
                kernel.coefficients[(size_t) j * (size_t) n + (size_t) k] = (float) (row[(size_t) k] * norm);
        }
    }
    return bank;
}
} // namespace

const SincBank& SincBank::get()
{
    static const SincBank bank = buildBank();
    return bank;
}

void prepareSincBank()
{
    (void) SincBank::get();
    (void) sincTable();
}
} // namespace pliven
