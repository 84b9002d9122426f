#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace pliventest
{
/** A tone found in a signal by a least-squares fit of a sine and a cosine at its frequency. */
struct ToneFit
{
    double level = 0.0;    // amplitude of the fitted tone
    double residualDb = 0; // what is left after removing the tone, dB relative to the tone
};

/** Fits the tone at freq over frames [from, to) of x. */
inline ToneFit fitTone (const std::vector<float>& x, double freq, double rate, int from, int to)
{
    const auto basis = [freq, rate] (int i, double& s, double& c)
    {
        s = std::sin (2.0 * M_PI * freq * i / rate);
        c = std::cos (2.0 * M_PI * freq * i / rate);
    };

    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (int i = from; i < to; ++i)
    {
        double s, c;
        basis (i, s, c);
        ss += s * s; sc += s * c; cc += c * c; xs += x[(size_t) i] * s; xc += x[(size_t) i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;

    double residual = 0;
    for (int i = from; i < to; ++i)
    {
        double s, c;
        basis (i, s, c);
        const double e = x[(size_t) i] - a * s - b * c;
        residual += e * e;
    }

    ToneFit fit;
    fit.level = std::sqrt (a * a + b * b);
    const double toneEnergy = 0.5 * fit.level * fit.level * (to - from);
    fit.residualDb = 10.0 * std::log10 (std::max (residual, 1.0e-30) / std::max (toneEnergy, 1.0e-300));
    return fit;
}
} // namespace pliventest
