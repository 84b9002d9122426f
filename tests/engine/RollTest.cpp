// ROLL: the styles' accent tables, which sixteenths get a ghost and when, humanize that repeats
// with the song position, real hits keeping their sixteenth, and the Hypnotic echo.

#include "RollStyles.h"
#include "TrackTestKit.h"

#include <gtest/gtest.h>

#include <map>

namespace rolltest
{

namespace
{
using namespace tracktest;

struct Ghost
{
    int64_t start = 0;   // output time
    float gain = 0.0f;
    float panLeft = 0.0f, panRight = 0.0f;
};

/** ROLL over a kick on every beat at 120 BPM, recording every guide voice as it starts. */
struct RollRig
{
    Rig rig { rate, false, true };
    std::unique_ptr<RenderSnapshot> snap = trackSnapshot ({});
    std::vector<Ghost> ghosts;

    RollRig (int style, float roll, float humanize, int seed = 1)
    {
        rig.snapshot = snap.get();
        rig.params = quietTrackParams();
        rig.params.mode = Engine::modeRoll;
        rig.params.rollStyle = style;
        rig.params.roll = roll;
        rig.params.humanize = humanize;
        rig.params.seed = seed;
    }

    /** Renders the given beats of the song; extra hits (input-clock offsets into it) are added. */
    void run (double beats, const std::vector<int>& hats = {})
    {
        const auto total = (int) (beats * beat);
        const double firstBeat = rig.transport.ppq;
        std::vector<float> guide ((size_t) total + beat, 0.0f);
        for (int b = (int) std::ceil (firstBeat); (b - firstBeat) * beat < total; ++b)
            addBurst (guide, (int) std::llround ((b - firstBeat) * beat), true);
        for (const int at : hats)
            addBurst (guide, at, false, 0.9f);
        for (int at = 0; at < total; at += 64)
        {
            const int64_t from = rig.engine->clock - rig.engine->latency;
            rig.renderMono (64, guide.data() + at);
            for (const auto& v : rig.engine->guideVoices)
                if (v.active && v.startTime >= from && v.startTime < from + 64)
                    ghosts.push_back ({ v.startTime, v.gain, v.panLeft, v.panRight });
        }
    }

    /** The ghosts per sixteenth of the bar (by their nearest grid point) in bars [first, last). */
    std::map<int, int> perSixteenth (int firstBar, int lastBar) const
    {
        std::map<int, int> count;
        for (const auto& g : ghosts)
        {
            const auto n = (int) std::llround ((double) g.start / sixteenth);
            if (n >= firstBar * 16 && n < lastBar * 16)
                ++count[n % 16];
        }
        return count;
    }
};

TEST (Roll, GhostLevelsFollowTheStyleTablesForAnyStyleAndSixteenth)
{
    struct Case { int style, sixteenth; float level; };
    for (const auto c : { Case { 0, 0, 0.0f }, Case { 0, 1, 0.75f }, Case { 0, 15, 0.95f }, Case { 1, 15, 1.0f },
                          Case { 1, 6, 0.4f }, Case { 2, 4, 0.1f }, Case { 2, 12, 0.85f }, Case { 5, -1, 0.6f },
                          Case { -3, 17, 0.75f }, Case { 1, -16, 0.0f } })
        EXPECT_EQ (rollGhostLevel (c.style, c.sixteenth), c.level) << c.style << " " << c.sixteenth;

    for (const int style : { 0, 1 })
        for (const int s : { 0, 4, 8, 12 })
            EXPECT_EQ (rollGhostLevel (style, s), 0.0f);
}

TEST (Roll, TightAtFullAmountFillsTwelveSixteenthsPerBarOnTheGrid)
{
    RollRig r (0, 1.0f, 0.0f);
    r.run (16);
    const auto count = r.perSixteenth (1, 4);
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (count.count (s) != 0 ? count.at (s) : 0, s % 4 == 0 ? 0 : 3) << "sixteenth " << s;
    for (const auto& g : r.ghosts)
        EXPECT_EQ (g.start % sixteenth, 0) << g.start;

    // Humanize 0: every ghost of an accent has the same gain (after the first kick, which the
    // detector hears at another strength).
    std::map<int, float> gainOf;
    for (const auto& g : r.ghosts)
    {
        if (g.start < 16 * sixteenth)
            continue;
        const int s = (int) ((g.start / sixteenth) % 16);
        if (gainOf.count (s) == 0)
            gainOf[s] = g.gain;
        EXPECT_EQ (g.gain, gainOf[s]) << "sixteenth " << s;
    }
}

TEST (Roll, HalfTheAmountAdmitsTheAccentsFromHalfUp)
{
    RollRig r (0, 0.5f, 0.0f);
    r.run (16);
    const auto count = r.perSixteenth (1, 4);
    int perBar = 0;
    for (int s = 0; s < 16; ++s)
    {
        const int n = count.count (s) != 0 ? count.at (s) : 0;
        EXPECT_EQ (n, rollGhostLevel (0, s) >= 0.5f ? 3 : 0) << "sixteenth " << s;
        perBar += n;
    }
    EXPECT_EQ (perBar, 30);
}

TEST (Roll, SwingPutsTheOddSixteenthsLate)
{
    RollRig r (1, 1.0f, 0.0f);
    r.run (12);
    int odd = 0;
    for (const auto& g : r.ghosts)
    {
        const int64_t late = g.start % (2 * sixteenth);
        if (late != 0)
        {
            EXPECT_EQ (late, sixteenth + (int64_t) (0.22 * sixteenth)) << g.start;
            ++odd;
        }
    }
    EXPECT_GT (odd, 12);
}

TEST (Roll, HumanizeRepeatsWithTheSongPositionAndTheSeed)
{
    // Two passes over the same two bars, the host looping back between them.
    const auto passes = [] (int seed)
    {
        RollRig r (0, 1.0f, 1.0f, seed);
        r.run (8);
        const auto firstPass = r.ghosts;
        const int64_t loopStart = r.rig.engine->clock; // the input clock of the loop's first sample
        r.ghosts.clear();
        r.rig.transport.ppq = 0.0;
        r.run (8);
        std::vector<Ghost> secondPass = r.ghosts;
        for (auto& g : secondPass)
            g.start -= loopStart;
        return std::make_pair (firstPass, secondPass);
    };

    const auto [first, second] = passes (3);
    // The first sixteenths of the first pass have no hit before them yet.
    std::map<int64_t, Ghost> firstByTime;
    for (const auto& g : first)
        firstByTime[g.start] = g;
    int compared = 0, delayed = 0;
    for (const auto& g : second)
    {
        if (g.start < beat)
            continue;
        ASSERT_EQ (firstByTime.count (g.start), 1u) << "a ghost moved on the second pass: " << g.start;
        EXPECT_EQ (firstByTime[g.start].gain, g.gain);
        ++compared;
        delayed += g.start % sixteenth != 0 ? 1 : 0;
    }
    EXPECT_GE (compared, 20);
    EXPECT_GT (delayed, 5);
    for (const auto& g : first)
        EXPECT_LT (g.start % sixteenth, (int64_t) (0.004 * rate) + 1);

    const auto [other, unused] = passes (4);
    int differences = 0;
    for (const auto& g : other)
        differences += firstByTime.count (g.start) == 0 || firstByTime[g.start].gain != g.gain ? 1 : 0;
    EXPECT_GT (differences, 10);
}

TEST (Roll, ARealHitKeepsItsSixteenthAndHypnoticEchoesItsStrongAccents)
{
    // Hypnotic: sixteenth 6 (0.85) gets an echo on sixteenth 9; a hat on sixteenth 10 of bar 2
    // leaves that sixteenth to itself.
    RollRig r (2, 1.0f, 0.0f);
    r.run (12, { 16 * sixteenth + 10 * sixteenth });
    // Hypnotic swings the odd sixteenths by 0.08 of a sixteenth.
    const auto at = [&] (int n, int64_t late = 0)
    {
        std::vector<Ghost> found;
        for (const auto& g : r.ghosts)
            if (g.start == (int64_t) n * sixteenth + late)
                found.push_back (g);
        return found;
    };
    const auto swing = (int64_t) (0.08 * sixteenth);

    EXPECT_TRUE (at (26).empty());
    EXPECT_EQ (at (42).size(), 1u);

    const auto accent = at (22);          // bar 2, sixteenth 6
    const auto echo = at (25);            // three sixteenths later, on the grid
    ASSERT_EQ (accent.size(), 1u);
    ASSERT_EQ (echo.size(), 1u);
    EXPECT_EQ (at (25, swing).size(), 1u); // sixteenth 9's own ghost, swung
    EXPECT_NEAR (echo[0].gain, 0.45f * accent[0].gain, 1e-6f);
    EXPECT_EQ (echo[0].panLeft, accent[0].panRight);
    EXPECT_EQ (echo[0].panRight, accent[0].panLeft);
}
} // namespace

namespace
{
TEST (Roll, ALaidBackHitKeepsItsSixteenthBeforeItIsConfirmed)
{
    // Hats 40 ms behind sixteenths 10 and 6: the decision comes before
    // their band and pitch are settled, so only their detection can keep the ghosts away.
    const int late = (int) (0.04 * rate);
    RollRig r (0, 1.0f, 0.0f);
    r.run (12, { 16 * sixteenth + 10 * sixteenth + late, 32 * sixteenth + 6 * sixteenth + late });
    for (const int n : { 26, 38 })
        for (const auto& g : r.ghosts)
            EXPECT_NE (g.start, (int64_t) n * sixteenth) << "a ghost on sixteenth " << n << " under a real hit";
    const auto count = r.perSixteenth (1, 3);
    EXPECT_EQ (count.at (10), 1);
    EXPECT_EQ (count.at (6), 1);
}
} // namespace

} // namespace rolltest
