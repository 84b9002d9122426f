// FILL: the tables and scale snapping, the segment choice of a cycle and of the whole loop,
// operations checked against the delayed input sample by sample, and hostile programs or slow
// tempos and short bars that must neither produce garbage nor read audio not yet recorded.

#include "FillTables.h"
#include "TrackTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
using namespace tracktest;

struct FillRig
{
    Rig rig { rate, false, true };
    std::unique_ptr<RenderSnapshot> snap = trackSnapshot ({});

    FillRig (std::initializer_list<FillSegment> program, int cycleBars = 1, float lengthBeats = 1.0f)
    {
        rig.snapshot = snap.get();
        rig.params = quietTrackParams();
        rig.params.mode = Engine::modeFill;
        rig.params.fillCycle = cycleBars;
        rig.params.fillLength = lengthBeats;
        snap->fill.count = (int) program.size();
        int i = 0;
        for (const auto& s : program)
            snap->fill.segments[(size_t) i++] = s;
    }

    /** Renders the input and the latency after it; returns the output aligned with the input. */
    std::vector<float> run (const std::vector<float>& input, int block = 500)
    {
        auto out = renderWithTail (rig, input, rig.engine->latency, block);
        out.erase (out.begin(), out.begin() + rig.engine->latency);
        return out;
    }
};

TEST (FillTables, NamesScalesAndSnapping)
{
    EXPECT_STREQ (fillOpName (0), "DRY");
    EXPECT_STREQ (fillOpName (3), "PITCH RAMP");
    EXPECT_STREQ (fillOpName (11), "GLITCH");
    EXPECT_STREQ (fillOpName (12), "?");
    EXPECT_STREQ (fillOpName (-1), "?");
    EXPECT_STREQ (fillOpName (256), "DRY"); // taken as a byte

    int degrees[8];
    EXPECT_EQ (scaleDegrees (6, degrees), 5);
    EXPECT_EQ (degrees[4], 10);
    EXPECT_EQ (scaleDegrees (99, degrees), 5);
    EXPECT_EQ (scaleDegrees (2, degrees), 7);
    EXPECT_EQ (degrees[6], 11);

    struct Case { int note, root, scale, detected, expected; const char* what; };
    for (const auto c : { Case { 61, 0, 2, -1, 62, "C# in C major: C and D are both a semitone away, up wins" },
                          Case { 60, -1, 0, -1, 60, "C is in A minor" },
                          Case { 61, -1, 0, -1, 62, "no key: A minor, C# goes up to D" },
                          Case { 68, -1, 0, 7, 69, "detected G major: G# goes up to A" },
                          Case { 66, -1, 0, 21, 67, "detected A minor (21) under Auto: F# goes up to G" },
                          Case { 64, 9, 6, -1, 64, "E is in A pentatonic minor" },
                          Case { 66, 9, 6, -1, 67, "F# between E and G in A pentatonic minor: up" },
                          Case { -5, 0, 2, -1, -5, "negative notes snap too" } })
        EXPECT_EQ (snapToScale (c.note, c.root, c.scale, c.detected), c.expected) << c.what;

    for (const float v : { std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, -1.0f, -7.5f, 5.9f })
    {
        EXPECT_GE (fillRow (v, 6), 0) << v;
        EXPECT_LT (fillRow (v, 6), 6) << v;
    }
    EXPECT_EQ (fillRow (-1.0f, 6), 5);
    EXPECT_EQ (chopSixteenth (2, 0), 15);
    EXPECT_FALSE (gateOpen (0, 3));
    EXPECT_EQ (reNoteOffset (7, -8), -12);
}

TEST (Fill, SegmentsSplitTheRegionInProgramOrderAndTheCycleStartsDry)
{
    struct Case { int cycleBars; float lengthBeats; int segments; double firstBeat; double segmentBeats; };
    for (const auto c : { Case { 1, 2.0f, 4, 2.0, 0.5 }, Case { 1, 4.0f, 4, 0.0, 1.0 }, Case { 1, 16.0f, 2, 0.0, 2.0 },
                          Case { 2, 1.0f, 1, 7.0, 1.0 }, Case { 1, 0.1f, 1, 3.75, 0.25 } })
    {
        FillRig f ({ { fillStutter, 1, 0 }, { fillReverse, 1, 0 }, { fillGate, 0, 0 }, { fillHalfTime, 0, 0 } },
                   c.cycleBars, c.lengthBeats);
        f.snap->fill.count = c.segments;
        f.rig.renderSignal (steadyNoise (3 * 4 * beat * c.cycleBars));
        const auto fills = f.rig.hitsOfKind (hitFill);
        ASSERT_EQ ((int) fills.size(), 3 * c.segments) << c.cycleBars << " " << c.lengthBeats;
        for (int k = 0; k < (int) fills.size(); ++k)
        {
            const int cycle = k / c.segments, index = k % c.segments;
            EXPECT_NEAR (fills[(size_t) k].beat, cycle * 4.0 * c.cycleBars + c.firstBeat + index * c.segmentBeats, 1e-4);
            EXPECT_EQ (fills[(size_t) k].note, index);
            EXPECT_EQ (fills[(size_t) k].lane, (int) f.snap->fill.segments[(size_t) index].op);
        }
    }
}

TEST (Fill, GateOverTheLastBeatLeavesTheRestBitExactAndClosesEveryOtherSixteenth)
{
    FillRig f ({ { fillGate, 0, 0 } });
    const auto in = steadyNoise (4 * 4 * beat);
    const auto out = f.run (in);
    const int fade = f.rig.engine->fillFadeLength;
    ASSERT_EQ (fade, 240);

    for (int bar = 0; bar < 4; ++bar)
    {
        const int start = bar * 4 * beat;
        for (int i = start + fade; i < start + 3 * beat; ++i)
            ASSERT_EQ (out[(size_t) i], in[(size_t) i]) << "sample " << i;
        for (int s = 0; s < 4; ++s)
        {
            const int from = start + 3 * beat + s * sixteenth + (int) (0.012 * rate);
            const int to = start + 3 * beat + (s + 1) * sixteenth;
            const float level = peakIn (out, from, to);
            if (s % 2 == 0)
                EXPECT_GT (level, 0.2f) << "bar " << bar << " sixteenth " << s;
            else
                EXPECT_LT (level, 0.001f) << "bar " << bar << " sixteenth " << s;
        }
    }
}

TEST (Fill, TapeStopFadesLinearlyOverTheLastTenth)
{
    FillRig f ({ { fillTapeStop, 0, 0 } });
    const std::vector<float> in ((size_t) (2 * 4 * beat), 0.5f);
    const auto out = f.run (in);
    const int start = 4 * beat + 3 * beat;
    for (const double x : { 0.5, 0.85, 0.9, 0.92, 0.95, 0.99 })
    {
        const double expected = 0.5 * (x > 0.9 ? (1.0 - x) * 10.0 : 1.0);
        EXPECT_NEAR (out[(size_t) (start + (int) (x * beat))], expected, 2e-3) << x;
    }
}

TEST (Fill, ChopRowTwoPlaysThePreviousBarBackwardsInSixteenths)
{
    FillRig f ({ { fillChop, 2, 0 } }, 1, 4.0f);
    const auto in = steadyNoise (3 * 4 * beat);
    const auto out = f.run (in);
    const int bar = 4 * beat, start = 2 * bar, edge = (int) (0.001 * rate) + 1;
    for (int i = 0; i < 16; ++i)
        for (int e = i == 0 ? f.rig.engine->fillFadeLength : edge; e < sixteenth - edge; ++e)
            ASSERT_NEAR (out[(size_t) (start + i * sixteenth + e)], in[(size_t) (start - bar + (15 - i) * sixteenth + e)], 1e-6)
                << "sixteenth " << i << " sample " << e;
}

TEST (Fill, WholeLoopPassesTheTrackAtAmountZeroAndRepeatsItsChoicesAtOne)
{
    const FillSegment program[] { { fillStutter, 1, 0 }, { fillReverse, 1, 0 }, { fillGate, 1, 0 } };
    const auto in = steadyNoise (2 * 4 * beat);
    {
        FillRig f ({ program[0], program[1], program[2] });
        f.rig.params.fillAll = true;
        f.rig.params.fillAmount = 0.0f;
        const auto out = f.run (in);
        EXPECT_EQ (std::memcmp (out.data(), in.data(), in.size() * sizeof (float)), 0);
        EXPECT_TRUE (f.rig.hitsOfKind (hitFill).empty());
    }

    const auto choices = [&] (int seed)
    {
        FillRig f ({ program[0], program[1], program[2] });
        f.rig.params.fillAll = true;
        f.rig.params.seed = seed;
        f.rig.renderSignal (in);
        f.rig.transport.ppq = 0.0; // the host loops back
        f.rig.renderSignal (in);
        std::vector<int> ops;
        for (const auto& h : f.rig.hitsOfKind (hitFill))
            ops.push_back (h.lane);
        return ops;
    };
    const auto ops = choices (5);
    ASSERT_EQ (ops.size(), 16u); // every beat of both passes
    EXPECT_TRUE (std::equal (ops.begin(), ops.begin() + 8, ops.begin() + 8));
    EXPECT_NE (choices (6), ops);
}

TEST (Fill, OctaveAndPitchRampShiftTheTrackInTime)
{
    // A steady 220 Hz track over the whole bar: the shifted track holds the new pitch.
    struct Case { FillSegment segment; double hz; };
    for (const auto c : { Case { { fillOctave, 12.0f, 0.0f }, 440.0 }, Case { { fillOctave, -12.0f, 0.0f }, 110.0 },
                          Case { { fillOctave, 7.0f, 0.0f }, 220.0 * std::exp2 (7.0 / 12.0) },
                          Case { { fillPitchRamp, 5.0f, 5.0f }, 220.0 * std::exp2 (5.0 / 12.0) },
                          Case { { fillOctave, 99.0f, 0.0f }, 880.0 } }) // held to two octaves
    {
        FillRig f ({ c.segment }, 1, 4.0f);
        std::vector<float> tone ((size_t) (2 * 4 * beat));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.4f * (float) std::sin (2.0 * M_PI * 220.0 * (double) i / rate);
        const auto out = f.run (tone);
        // The pitch is read from the median time between zero crossings over a beat of the
        // second bar. Inside a grain the track is read at exactly the ratio, but on a pure sine
        // the two taps' cross-fade turns the phase step between grains into a steady offset of
        // up to half the grain rate (46 ms grains: about 11 Hz), which the tolerance allows.
        const int from = 4 * beat + beat / 2, to = from + beat;
        std::vector<double> crossings, gaps;
        for (int i = from + 1; i < to; ++i)
        {
            const float a = out[(size_t) i - 1], b = out[(size_t) i];
            if ((a < 0.0f) != (b < 0.0f))
                crossings.push_back (i - 1 + a / (a - b));
        }
        for (size_t k = 1; k < crossings.size(); ++k)
            gaps.push_back (crossings[k] - crossings[k - 1]);
        ASSERT_GT (gaps.size(), 50u) << c.hz;
        std::nth_element (gaps.begin(), gaps.begin() + (long) gaps.size() / 2, gaps.end());
        EXPECT_NEAR (rate / (2.0 * gaps[gaps.size() / 2]), c.hz, 0.5 / 0.046 + 0.01 * c.hz);
        EXPECT_GT (peakIn (out, from, to), 0.2f) << c.hz;
    }
}

TEST (Fill, HostileProgramValuesGiveFiniteOutputAtEveryOperation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> values[] { { nan, 0.0f },     { inf, nan },        { -inf, -1e30f },   { 1e30f, 1e30f },
                                             { -1e30f, nan },   { -3.0f, -1e30f },   { 3.4e38f, -3.4e38f }, { -0.5f, inf } };
    const auto in = steadyNoise (5 * beat);
    for (int op = 0; op <= 12; ++op)
        for (const auto& [a, b] : values)
        {
            FillRig f ({ { (uint8_t) op, a, b } }, 1, 4.0f);
            const auto out = f.run (in, 1024);
            for (size_t i = 0; i < out.size(); ++i)
                if (! std::isfinite (out[i]) || std::abs (out[i]) > 1.0f)
                    FAIL() << fillOpName (op) << " a " << a << " b " << b << ": sample " << i << " is " << out[i];
        }
}

TEST (Fill, NoOperationReadsAudioThatHasNotArrived)
{
    // Short bars (CHOP's table points past a 3/4 bar) and slow tempos (GLITCH's pieces are
    // longer than the latency): what the ring holds beyond the recorded input must never sound.
    struct Case { uint8_t op; float a; int numerator; double bpm; };
    std::vector<Case> cases;
    for (int row = 0; row < 6; ++row)
        for (const int numerator : { 3, 2, 5 })
            cases.push_back ({ fillChop, (float) row, numerator, 120.0 });
    for (const double bpm : { 20.0, 46.0 })
        for (const uint8_t op : { fillGlitch, fillStutter, fillChop, fillTapeStop, fillHalfTime, fillOctave, fillReNote })
            cases.push_back ({ op, op == fillOctave ? 12.0f : 2.0f, 4, bpm });

    for (const auto& c : cases)
    {
        FillRig f ({ { c.op, c.a, 7.0f } }, 1, 4.0f);
        f.rig.transport.numerator = c.numerator;
        f.rig.transport.bpm = c.bpm;
        // The ring ahead of the recording holds a marker; behind it (the wrapped upper half) the
        // silence before the recording started.
        auto& e = *f.rig.engine;
        std::fill (e.guideRingL.begin(), e.guideRingL.begin() + (long) e.guideRingL.size() / 2, 0.5f);
        std::fill (e.guideRingR.begin(), e.guideRingR.begin() + (long) e.guideRingR.size() / 2, 0.5f);
        const auto samplesPerBar = (int) (c.numerator * rate * 60.0 / c.bpm);
        const auto out = f.run (std::vector<float> ((size_t) (2 * samplesPerBar + samplesPerBar / c.numerator), 0.0f));
        EXPECT_LT (peakIn (out, 0, (int) out.size()), 1e-6f)
            << fillOpName (c.op) << " a " << c.a << " in " << c.numerator << "/4 at " << c.bpm << " BPM";
    }
}
} // namespace
