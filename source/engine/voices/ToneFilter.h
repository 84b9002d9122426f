#pragma once

#include <cmath>

namespace pliven
{
/** The layers' tone control: a state-variable filter in trapezoidal form (damping sqrt 2).
    A positive tone is a high-pass from 20 Hz (tone 0) to 2 kHz (tone 1), a negative tone a
    low-pass from 20 kHz down to 200 Hz (tone -1). The states live with the caller (two per
    channel) so a slot keeps them from chunk to chunk. */
struct ToneFilter
{
    static constexpr float damping = 1.41421356f;

    /** Cut-off in Hz of a tone value, limited to 0.45 of the rate. */
    static double cutoff (float tone, double rate) noexcept
    {
        const double hz = tone > 0.0f ? 20.0 * std::pow (100.0, (double) tone)
                                      : 20000.0 * std::pow (0.01, (double) -tone);
        return std::fmin (hz, 0.45 * rate);
    }

    /** Filters n samples of one channel in place. The filter is off (and its states are
        cleared) when |tone| <= 0.01. */
    static void process (float* x, int n, float tone, double rate, float& s1, float& s2) noexcept
    {
        if (! (std::fabs (tone) > 0.01f))
        {
            s1 = s2 = 0.0f;
            return;
        }
        const bool highPass = tone > 0.0f;
        const double fc = cutoff (tone, rate);
        const float g = (float) std::tan (3.14159265358979323846 * fc / rate);
        const float k = damping;
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        float z1 = s1, z2 = s2;
        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            const float q = in - z2;
            const float bp = a1 * z1 + a2 * q;
            const float lp = z2 + a2 * z1 + a3 * q;
            z1 = 2.0f * bp - z1;
            z2 = 2.0f * lp - z2;
            x[i] = highPass ? in - k * bp - lp : lp;
        }
        // A non-finite input must not poison the states for ever.
        if (! std::isfinite (z1) || ! std::isfinite (z2))
            z1 = z2 = 0.0f;
        s1 = z1;
        s2 = z2;
    }
};

/** Constant-power pan: both gains are 1 in the centre, sqrt 2 on the loud side at the edges. */
struct PanLaw
{
    float left = 1.0f, right = 1.0f;

    static PanLaw of (float pan) noexcept
    {
        const float p = pan > 1.0f ? 1.0f : (pan < -1.0f ? -1.0f : (pan == pan ? pan : 0.0f));
        return { 1.41421356f * std::sqrt ((1.0f - p) * 0.5f), 1.41421356f * std::sqrt ((1.0f + p) * 0.5f) };
    }
};
} // namespace pliven
