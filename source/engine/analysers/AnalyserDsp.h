#pragma once

// Small numeric pieces the guide and sample analysers share.

#include <algorithm>
#include <cmath>

namespace pliven::analyserDsp
{
/** Bad input (NaN, infinities) counts as silence; absurd levels are held to ±1000 so nothing
    downstream can overflow. */
inline float saneSample (float x) noexcept
{
    if (x >= -1000.0f && x <= 1000.0f)
        return x;
    return std::isfinite (x) ? (x > 0.0f ? 1000.0f : -1000.0f) : 0.0f;
}

/** Σ (a[j] − b[j])² over n samples, in eight independent partial sums so the compiler can keep
    it in vector registers. */
inline float squaredDifference (const float* a, const float* b, int n) noexcept
{
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const float d0 = a[j] - b[j], d1 = a[j + 1] - b[j + 1], d2 = a[j + 2] - b[j + 2],
                    d3 = a[j + 3] - b[j + 3], d4 = a[j + 4] - b[j + 4], d5 = a[j + 5] - b[j + 5],
                    d6 = a[j + 6] - b[j + 6], d7 = a[j + 7] - b[j + 7];
        s0 += d0 * d0; s1 += d1 * d1; s2 += d2 * d2; s3 += d3 * d3;
        s4 += d4 * d4; s5 += d5 * d5; s6 += d6 * d6; s7 += d7 * d7;
    }
    for (; j < n; ++j)
    {
        const float d = a[j] - b[j];
        s0 += d * d;
    }
    return ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7));
}

/** One cookbook biquad (Q = 1/√2), transposed direct form II in double precision, so that
    cut-offs far below the sample rate stay exact at any rate. Default-constructed it passes the
    signal through. Cut-offs are held below 0.45 of the rate. */
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    static Biquad lowPass (double cutoff, double rate) { return make (cutoff, rate, false); }
    static Biquad highPass (double cutoff, double rate) { return make (cutoff, rate, true); }

    /** A low-pass whose response follows the analogue one up to the Nyquist frequency, where
        lowPass() is pulled down to nothing: near the top of a 44.1 kHz band lowPass() lets
        through tens of decibels less than at 96 kHz, matchedLowPass() about the same at every
        rate (its poles are the analogue poles mapped exactly, its two zeros chosen to match the
        analogue magnitude at 0 Hz, at the cut-off and at Nyquist; Vicanek's matched design). */
    static Biquad matchedLowPass (double cutoff, double rate)
    {
        const double w0 = 2.0 * 3.141592653589793 * std::min (cutoff, 0.45 * rate) / rate;
        const double q = 0.70710678, zeta = 0.5 / q;
        Biquad f;
        f.a1 = -2.0 * std::exp (-zeta * w0) * std::cos (std::sqrt (1.0 - zeta * zeta) * w0);
        f.a2 = std::exp (-2.0 * zeta * w0);
        const double atZero = (1.0 + f.a1 + f.a2) * (1.0 + f.a1 + f.a2);
        const double atNyquist = (1.0 - f.a1 + f.a2) * (1.0 - f.a1 + f.a2);
        const double s = std::sin (w0 / 2.0) * std::sin (w0 / 2.0), c = 1.0 - s;
        const double atCutoff = (atZero * c + atNyquist * s - 16.0 * f.a2 * c * s) * q * q;
        const double rootZero = std::sqrt (atZero), rootNyquist = std::sqrt (std::max (0.0, (atCutoff - atZero * c) / s));
        f.b0 = 0.5 * (rootZero + rootNyquist);
        f.b1 = rootZero - f.b0;
        f.b2 = 0.0;
        return f;
    }

    inline double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        // Long silences must not leave the filter running on denormals.
        if (std::abs (z1) < 1.0e-200) z1 = 0.0;
        if (std::abs (z2) < 1.0e-200) z2 = 0.0;
        return y;
    }

    void clear() noexcept { z1 = z2 = 0.0; }

private:
    static Biquad make (double cutoff, double rate, bool high)
    {
        const double w0 = 2.0 * 3.141592653589793 * std::min (cutoff, 0.45 * rate) / rate;
        const double cosW = std::cos (w0), alpha = std::sin (w0) / (2.0 * 0.70710678);
        const double a0 = 1.0 + alpha;
        Biquad f;
        f.b0 = (high ? (1.0 + cosW) : (1.0 - cosW)) * 0.5 / a0;
        f.b1 = (high ? -(1.0 + cosW) : (1.0 - cosW)) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * cosW / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }
};
} // namespace pliven::analyserDsp
