/*
 * Exercises slice detection and grid slicing on synthetic mono samples. detectSlices takes a
 * SampleData, a region's start and end frames, and a float setting. It returns sorted frame
 * positions, and the region start always comes first. Synthetic hits are either noise bursts or
 * always-positive decaying waves, placed at known frames. OnsetDetector is run directly over the
 * same signal, to compare detectSlices against the detector's own onsets and strengths. gridSlices
 * is checked against exact tables, covering truncation, bad arguments and its cap on slice count.
 */
#include "SampleData.h"
#include "OnsetDetector.h"
#include "Slices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace slicestest
{

namespace
{
constexpr double rate = 48000.0;

// Copies the mono signal into both channels and sets frames from its length, at the fixed 48 kHz
// test rate.
pliven::SampleData makeSample (const std::vector<float>& mono)
{
    pliven::SampleData s;
    s.rate = rate;
    s.left = mono;
    s.right = mono;
    s.frames = (int32_t) mono.size();
    return s;
}

// A hit that never goes below zero (a rectified, decaying 200 Hz wave) from frame `at`.
void addPositiveHit (std::vector<float>& x, int at, float level)
{
    // Each hit lasts 50 ms (2400 frames) and is cut short at the buffer end. The 0.3 floor plus
    // |sin| keeps every value above zero, so the hit has no zero crossing of its own.
    const int length = (int) (0.05 * rate);
    for (int i = 0; i < length && at + i < (int) x.size(); ++i)
        x[(size_t) (at + i)] = level * std::exp (-(float) i / 600.0f) * (0.3f + std::abs (std::sin (2.0f * (float) M_PI * 200.0f * (float) i / (float) rate)));
}

// Adds a 30 ms noise burst that decays with a 300-frame time constant. Each seed gives a
// repeatable burst.
void addNoiseHit (std::vector<float>& x, int at, float level, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < (int) (0.03 * rate) && at + i < (int) x.size(); ++i)
        x[(size_t) (at + i)] += level * std::exp (-(float) i / 300.0f) * noise (random);
}
} // namespace

TEST (Slices, HitsTooNearTheStartAreDropped)
{
    std::vector<float> x ((size_t) rate, 0.0f);
    addNoiseHit (x, (int) (0.02 * rate), 0.8f, 1);  // 20 ms after the start: dropped
    addNoiseHit (x, (int) (0.30 * rate), 0.8f, 2);
    addNoiseHit (x, (int) (0.60 * rate), 0.8f, 3);
    const auto s = makeSample (x);
    // Three slices are expected: the region start plus the hits at 300 ms and 600 ms. The detected
    // positions may be off by up to 48 frames (1 ms).
    const auto slices = pliven::detectSlices (s, 0, s.frames, 0.6f);
    ASSERT_EQ (slices.size(), 3u);
    EXPECT_EQ (slices[0], 0);
    EXPECT_NEAR (slices[1], (int) (0.30 * rate), 48);
    EXPECT_NEAR (slices[2], (int) (0.60 * rate), 48);

    // A region starting later: the region's start comes first, hits before it do not count.
    const auto later = pliven::detectSlices (s, (int) (0.29 * rate), s.frames, 0.6f);
    // The region starts at 290 ms, so the 300 ms hit lies 10 ms in and is dropped, just like the
    // 20 ms hit in the full region.
    ASSERT_EQ (later.size(), 2u); // the hit 10 ms into the region is too near its start
    EXPECT_EQ (later[0], (int) (0.29 * rate));
    EXPECT_NEAR (later[1], (int) (0.60 * rate), 48);
}

TEST (Slices, SlicesMoveBackOntoANearbyZeroCrossing)
{
    struct Case { int gap; bool snaps; };
    const Case cases[] = { { 10, true }, { 40, true }, { 200, false } }; // 1 ms is 48 frames
    for (const auto& c : cases)
    {
        // The signal is -0.0005 up to frame 24000 and +0.0005 from there on. Because the hit
        // itself stays positive, frame 24000 is the only sign change nearby.
        std::vector<float> x ((size_t) rate, -0.0005f); // a faint negative offset before the crossing
        const int crossing = 24000;
        for (int i = crossing; i < (int) x.size(); ++i)
            x[(size_t) i] = 0.0005f;
        addPositiveHit (x, crossing + c.gap, 0.8f);
        const auto s = makeSample (x);
        const auto slices = pliven::detectSlices (s, 0, s.frames, 0.6f);
        // With a gap of 10 or 40 frames, the slice must land exactly on the crossing. With a gap
        // of 200 frames (about 4 ms), it must stay near the hit and more than 1 ms after the
        // crossing.
        ASSERT_EQ (slices.size(), 2u) << c.gap;
        if (c.snaps)
        {
            EXPECT_EQ (slices[1], crossing) << c.gap;
        }
        else
        {
            EXPECT_GT (slices[1], crossing + 48) << c.gap;
            EXPECT_NEAR (slices[1], crossing + c.gap, 48);
        }
    }
}

TEST (Slices, TwoHundredHitsKeepTheStrongest127)
{
    // 200 hits 60 ms apart at varied levels.
    const int spacing = (int) (0.06 * rate);
    // The buffer has room for hits 1 to 200 at 60 ms spacing, plus 100 ms of tail.
    std::vector<float> x ((size_t) (spacing * 201 + 4800), 0.0f);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> level (0.05f, 0.9f);
    for (int k = 0; k < 200; ++k)
        addNoiseHit (x, spacing * (k + 1), level (random), (unsigned) k + 10);
    const auto s = makeSample (x);

    // The detector's own view of the hits: where each began and how strong it was.
    std::vector<std::pair<int, float>> hits;
    pliven::OnsetDetector detector;
    detector.prepare (rate);
    for (int i = 0; i < s.frames; ++i)
    {
        int64_t onset = 0;
        float strength = 0.0f;
        // Every onset is recorded with the detector's strength, so kept and dropped hits can be
        // ranked afterwards.
        if (detector.process (x[(size_t) i], i, 1.0f, onset, strength))
            hits.push_back ({ (int) onset, strength });
    }
    ASSERT_EQ (hits.size(), 200u);

    const auto slices = pliven::detectSlices (s, 0, s.frames, 1.0f);
    // 128 entries means the region start plus 127 hits, although 200 were detected.
    ASSERT_EQ (slices.size(), 128u);
    EXPECT_EQ (slices[0], 0);
    std::vector<bool> kept (hits.size(), false);
    for (size_t i = 1; i < slices.size(); ++i)
    {
        EXPECT_GT (slices[i], slices[i - 1]);
        // Each slice must sit at or up to 48 frames before a detected onset. That onset is then
        // marked as kept.
        const auto near = std::find_if (hits.begin(), hits.end(), [&] (const auto& h)
                                        { return slices[i] <= h.first && h.first - slices[i] <= 48; });
        ASSERT_NE (near, hits.end()) << slices[i];
        kept[(size_t) (near - hits.begin())] = true;
    }
    float weakestKept = 2.0f, strongestDropped = 0.0f;
    for (size_t k = 0; k < hits.size(); ++k)
        (kept[k] ? weakestKept : strongestDropped) = kept[k] ? std::min (weakestKept, hits[k].second)
                                                              : std::max (strongestDropped, hits[k].second);
    EXPECT_GE (weakestKept, strongestDropped);
}

TEST (Slices, RegionsAreClamped)
{
    std::vector<float> x (4800, 0.0f);
    addNoiseHit (x, 3000, 0.8f, 1);
    const auto s = makeSample (x);
    // A start beyond the 4800 frames clamps to the last frame, 4799. A negative start clamps to 0.
    // An empty region gives just its start. An empty SampleData and a silent sample each give only
    // {0}.
    EXPECT_EQ (pliven::detectSlices (s, 10000, 20000, 0.6f), std::vector<int32_t> { 4799 });
    EXPECT_EQ (pliven::detectSlices (s, -50, 100, 0.6f), std::vector<int32_t> { 0 });
    EXPECT_EQ (pliven::detectSlices (s, 2000, 2000, 0.6f), std::vector<int32_t> { 2000 });
    EXPECT_EQ (pliven::detectSlices (pliven::SampleData(), 0, 100, 0.6f), std::vector<int32_t> { 0 });
    const auto silent = makeSample (std::vector<float> (4800, 0.0f));
    EXPECT_EQ (pliven::detectSlices (silent, 0, 4800, 1.0f), std::vector<int32_t> { 0 });
}

TEST (Slices, GridSlices)
{
    struct Case { int start, end; double beats, step; std::vector<int32_t> expected; };
    // With 100 to 200, 4 beats and step 1, there are four slices 25 frames apart. With 10 frames
    // and quarter steps, 2.5 and 7.5 truncate to 2 and 7. Zero or negative beats give only the
    // start. A step of 0 gives 128 slices at 1000·k/128, truncated: k = 1 gives 7.8, so 7.
    const Case cases[] = {
        { 100, 200, 4.0, 1.0, { 100, 125, 150, 175 } },
        { 0, 10, 1.0, 0.25, { 0, 2, 5, 7 } },                // truncating division
        { 0, 1000, 0.0, 0.25, { 0 } },
        { 0, 1000, -3.0, 0.25, { 0 } },
        { 0, 1000, 1.0, 0.0, { 0, 7, 15, 23, 31, 39, 46, 54, 62, 70, 78, 85, 93, 101, 109, 117, 125, 132, 140, 148, 156, 164, 171, 179, 187, 195, 203, 210, 218, 226, 234, 242, 250, 257, 265, 273, 281, 289, 296, 304, 312, 320, 328, 335, 343, 351, 359, 367, 375, 382, 390, 398, 406, 414, 421, 429, 437, 445, 453, 460, 468, 476, 484, 492, 500, 507, 515, 523, 531, 539, 546, 554, 562, 570, 578, 585, 593, 601, 609, 617, 625, 632, 640, 648, 656, 664, 671, 679, 687, 695, 703, 710, 718, 726, 734, 742, 750, 757, 765, 773, 781, 789, 796, 804, 812, 820, 828, 835, 843, 851, 859, 867, 875, 882, 890, 898, 906, 914, 921, 929, 937, 945, 953, 960, 968, 976, 984, 992 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pliven::gridSlices (c.start, c.end, c.beats, c.step), c.expected) << c.beats << " / " << c.step;

    // Sixteen sixteenths over 96000 frames fall every 6000 frames.
    const auto sixteenths = pliven::gridSlices (0, 96000, 4.0, 0.25);
    ASSERT_EQ (sixteenths.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (sixteenths[(size_t) i], i * 6000);
    // 64 beats in eighth steps would give 512 slices, but only 128 come back.
    EXPECT_EQ (pliven::gridSlices (0, 10000000, 64.0, 0.125).size(), 128u); // 512 capped
    // The last slice is expected at 2000000000 × 127 / 128, computed in 64 bits, because the
    // product would overflow 32 bits.
    EXPECT_EQ (pliven::gridSlices (0, 2000000000, 16.0, 0.125).back(), (int32_t) (2000000000LL * 127 / 128));
    EXPECT_EQ (pliven::gridSlices (0, 1000, std::nan (""), 0.25).size(), 1u);
}

// A hit is reported once it has peaked; one that starts in the last milliseconds of the region
// must still become a slice.
TEST (Slices, AHitAtTheVeryEndOfTheRegionIsKept)
{
    std::vector<float> x ((size_t) (0.5 * rate), 0.0f);
    addNoiseHit (x, (int) (0.20 * rate), 0.8f, 4);
    // The last hit starts 2 ms (96 frames) before the region ends, so most of its burst is cut
    // off.
    const int lastHit = (int) x.size() - (int) (0.002 * rate);
    addNoiseHit (x, lastHit, 0.8f, 5);
    const auto s = makeSample (x);
    const auto slices = pliven::detectSlices (s, 0, s.frames, 0.6f);
    ASSERT_EQ (slices.size(), 3u);
    EXPECT_NEAR (slices[2], lastHit, 48);
}

} // namespace slicestest
