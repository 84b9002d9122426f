#pragma once

// The guide every engine benchmark renders.

#include <cmath>
#include <cstdint>
#include <vector>

namespace benchguide
{
constexpr double rate = 48000.0;

/** Ten seconds of a guide: a kick on every beat, a hat on the off-beats, a bass line. */
inline std::vector<float> guideTrack()
{
    std::vector<float> signal ((size_t) (10.0 * rate), 0.0f);
    uint32_t noise = 1;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const size_t beatPos = i % 24000;
        const size_t offPos = (i + 12000) % 24000;
        float v = 0.25f * (float) std::sin (2.0 * M_PI * 55.0 * (double) i / rate);
        if (beatPos < 4800)
            v += 0.8f * (float) std::sin (2.0 * M_PI * 60.0 * (double) beatPos / rate) * std::exp (-(float) beatPos / 1900.0f);
        if (offPos < 2400)
        {
            noise = noise * 1664525u + 1013904223u;
            v += 0.3f * ((float) ((noise >> 8) & 0xffff) / 32768.0f - 1.0f) * std::exp (-(float) offPos / 480.0f);
        }
        signal[i] = v;
    }
    return signal;
}
} // namespace benchguide
