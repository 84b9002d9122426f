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

/** The fundamental near `expected` (within half a semitone) over frames [from, to) of x: the
    frequency whose sine fits best, refined between 1-cent steps. */
inline double fundamental (const std::vector<float>& x, double expected, double rate, int from, int to)
{
    const auto levelAt = [&] (double cents)
    {
        return fitTone (x, expected * std::pow (2.0, cents / 1200.0), rate, from, to).level;
    };
    double bestCents = 0.0, bestLevel = -1.0;
    for (double cents = -50.0; cents <= 50.0; cents += 1.0)
        if (const double level = levelAt (cents); level > bestLevel)
        {
            bestLevel = level;
            bestCents = cents;
        }
    const double below = levelAt (bestCents - 1.0), above = levelAt (bestCents + 1.0);
    const double bend = below - 2.0 * bestLevel + above;
    const double offset = bend < 0.0 ? 0.5 * (below - above) / bend : 0.0;
    return expected * std::pow (2.0, (bestCents + offset) / 1200.0);
}

inline double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }
} // namespace pliventest
