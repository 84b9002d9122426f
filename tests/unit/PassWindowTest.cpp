// The pass of the pattern the guide strip and the rows show, and the guide envelope under it.

#include "PassWindow.h"
#include "PeakBins.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace passwindowtest
{

TEST (PassWindow, SpansOnePassOfThePattern)
{
    struct Case { int stepsPerBar, length; double songBeat, span, start; };
    for (const auto c : { Case { 16, 16, 5.5, 4.0, 4.0 },
                          Case { 16, 1, 5.6, 0.25, 5.5 },   // one step: a quarter beat, still moving
                          Case { 12, 24, 9.0, 8.0, 8.0 },
                          Case { 0, 16, 1.0, 64.0, 0.0 },   // steps per bar below 1 count as 1
                          Case { 16, 64, 70.0, 16.0, 64.0 } })
    {
        const PassWindow window ({ c.stepsPerBar, c.length }, c.songBeat);
        EXPECT_DOUBLE_EQ (window.span, c.span);
        EXPECT_DOUBLE_EQ (window.start, c.start);
    }

    const PassWindow window ({ 16, 16 }, 1.0);
    EXPECT_FLOAT_EQ (window.xOf (2.0, 198.0f, 800.0f), 598.0f);
    EXPECT_TRUE (window.contains (0.0));
    EXPECT_FALSE (window.contains (4.0));
}

namespace
{
/** A ring where the bins of beat b hold (b mod 16 + 1) / 100. */
std::array<float, pliven::peakBinCount> beatRamp()
{
    std::array<float, pliven::peakBinCount> peaks {};
    for (int bin = 0; bin < pliven::peakBinCount; ++bin)
        peaks[(size_t) bin] = (float) (bin / pliven::peakBinsPerBeat + 1) / 100.0f;
    return peaks;
}
} // namespace

TEST (PassWindow, EnvelopeShowsEachHeldBeatOnce)
{
    const auto peaks = beatRamp();

    // Four beats over 400 columns: column 150 lies in beat 1 of the pass at beat 8.
    const PassWindow short4 ({ 16, 16 }, 9.0);
    EXPECT_FLOAT_EQ (guideEnvelopeAt (peaks.data(), 150, 400, short4, 9.0), std::sqrt (0.10f));

    // 32 beats at song beat 40 (pass 32..64): the ring holds beats 24..40, so only 32..40 of the
    // pass is drawn; the columns after the song position would repeat beats 16 earlier.
    const PassWindow long32 ({ 8, 64 }, 40.0);
    ASSERT_DOUBLE_EQ (long32.span, 32.0);
    for (int column = 0; column < 320; ++column)
    {
        const float v = guideEnvelopeAt (peaks.data(), column, 320, long32, 40.0);
        const double beat = 32.0 + column / 10.0;
        if (column % 10 != 9 && beat < 40.0) // columns inside one beat
        {
            EXPECT_FLOAT_EQ (v, std::sqrt ((float) ((int) beat % 16 + 1) / 100.0f)) << column;
        }
        else if (beat > 40.05)
        {
            EXPECT_EQ (v, 0.0f) << column;
        }
    }
}

} // namespace passwindowtest
