#pragma once

#include <cmath>
#include <cstdlib>
#include <vector>

namespace pliventest
{
/** A one-bar loop of 96000 frames (120 BPM at 48 kHz) with a click on each beat, each louder
    than the one before: 0.15, 0.3, 0.45, 0.6 (below the output's soft clip). A click is a smooth bump of 33 frames centred on
    its beat, so it sounds the same read backwards; the one on beat 0 wraps round the loop's end. */
inline std::vector<float> ascendingClickLoop()
{
    const int frames = 96000, halfWidth = 16;
    std::vector<float> loop ((size_t) frames, 0.0f);
    for (int beat = 0; beat < 4; ++beat)
        for (int k = -halfWidth; k <= halfWidth; ++k)
        {
            const double bump = std::pow (std::cos (M_PI * k / (2.0 * (halfWidth + 1))), 2.0);
            loop[(size_t) ((beat * 24000 + k + frames) % frames)] = (float) (0.15 * (beat + 1) * bump);
        }
    return loop;
}

/** The click the loop read backwards sounds on a song beat: the bar's last click (0.6) on beat
    1, then 0.45 and 0.3, and its first (0.15) on the bar line. */
inline float reversedClickOn (int songBeat)
{
    const int beat = ((songBeat % 4) + 4) % 4;
    return beat == 0 ? 0.15f : 0.15f * (float) (5 - beat);
}

/** The index of the loudest sample within `window` samples of `at`. */
inline int loudestNear (const std::vector<float>& x, double at, int window)
{
    int loudest = (int) at - window;
    for (int i = (int) at - window; i <= (int) at + window; ++i)
        if (std::fabs (x[(size_t) i]) > std::fabs (x[(size_t) loudest]))
            loudest = i;
    return loudest;
}
} // namespace pliventest
