/*
 * Finds the stretch of beats the current pattern pass covers and samples the guide's ring of peak
 * bins for each drawing column.
 */
#include "PassWindow.h"

#include "PeakBins.h"

#include <algorithm>
#include <cmath>

// Example: 16 steps at 16 per bar give a span of 4 beats, and song beat 9.5 gives start 8.
PassWindow::PassWindow (const pliven::Pattern& pattern, double songBeat)
    : span (std::max ((double) pattern.length * 4.0 / std::max (pattern.stepsPerBar, 1), 0.25)),
      start (std::floor (songBeat / span) * span)
{
}

float guideEnvelopeAt (const float* peaks, int column, int columns, const PassWindow& window, double songBeat)
{
    constexpr double binsPerBeat = pliven::peakBinsPerBeat;
    constexpr double ringBeats = (double) pliven::peakBinCount / binsPerBeat;

    auto first = (int64_t) std::floor ((column * window.span / columns + window.start) * binsPerBeat);
    auto last = (int64_t) std::floor (((column + 1) * window.span / columns + window.start) * binsPerBeat);
    if (window.span > ringBeats)
    {
        // The +1 drops the bin one ring length back, which shares a slot with the current bin, so
        // no slot is read twice.
        first = std::max (first, (int64_t) std::floor ((songBeat - ringBeats) * binsPerBeat) + 1);
        last = std::min (last, (int64_t) std::floor (songBeat * binsPerBeat));
    }

    float largest = 0.0f;
    for (auto bin = first; bin <= last; ++bin)
    {
        // A bin before the song start is negative, and % keeps that sign, so the index is moved
        // back into range.
        auto index = bin % pliven::peakBinCount;
        if (index < 0)
            index += pliven::peakBinCount;
        largest = std::max (largest, peaks[index]);
    }
    // When first passes last the lane stays at 0; sqrt lifts quiet peaks, so 0.25 shows as 0.5.
    return std::min (std::sqrt (largest), 1.0f);
}
