// FILL: the tables and scale snapping, the segment choice of a cycle and of the whole loop,
// operations checked against the delayed input sample by sample, and hostile programs or slow
// tempos and short bars that must neither produce garbage nor read audio not yet recorded.

#include "EngineHash.h"
#include "FillTables.h"
#include "ToneFit.h"
#include "TrackTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace filltest
{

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

TEST (Fill, EachOperationSoundsAsItsFormula)
{
    // One segment over the whole of every bar; the third bar's is checked (its segment starts at
    // sample 192000 and has the identity 2000). A ramp track shows where each output sample was
    // read (the ring's cubic read reproduces a ramp exactly) and at what gain; a tone shows the
    // level FILTER lets through and the pitch RE-NOTE gives. Each expectation is the operation's
    // formula written out here at the segment sample d.
    constexpr int start = 2 * 4 * beat, length = 4 * beat, segmentId = 2000;
    constexpr double ramp = 1.0 / 500000.0; // the ramp track's value per sample: below the output's soft clip
    constexpr double toneHz = 1046.5;       // C6, MIDI note 84
    const auto window = [] (double e, double f, double c) { return std::min ({ 1.0, e / c, (f - e) / c }); };
    int detectedKey = -1;                   // RE-NOTE's scale follows the key the engine hears

    // readPosition: {position read, gain}; toneLevel: {gain of the tone, -}; tonePitch: {semitones, -}.
    enum class Heard { readPosition, toneLevel, tonePitch };
    struct Case { const char* name; FillSegment segment; Heard heard; std::function<std::pair<double, double> (double d)> formula; };
    const auto stutter = [&] (double a, double b)
    {
        return [=] (double d)
        {
            const double f = a * 0.25 * beat, n = std::floor (d / f), e = d - n * f;
            const double v = std::exp2 (std::clamp (b * n, -24.0, 24.0) / 12.0);
            return std::pair { start + (v > 1.0 ? std::fmod (v * e, f) : v * e), window (e, f, 0.0015 * rate) };
        };
    };
    const auto reverse = [&] (double speed)
    {
        return [=] (double d) { return std::pair { start - d * speed, window (d, length, 0.003 * rate) }; };
    };
    const auto glitch = [&] (double d)
    {
        const double f = 0.125 * beat, i = std::floor (d / f), e = d - i * f;
        const uint32_t h = hashMix (((uint32_t) i * 2048144777u + 1043382332u) ^ ((uint32_t) segmentId * 2654435761u) ^ 673092729u);
        const double at[] { d, 2.0 * std::floor (i / 2.0) * f + e, i * f + std::fmod (2.0 * e, f), i * f + 0.5 * e, i * f - e };
        return std::pair { start + at[h % 5u], window (e, f, 0.001 * rate) };
    };
    const auto filter = [&] (double end, double resonance)
    {
        return [=] (double d)
        {
            // The gain of the trapezoidal state-variable low-pass at the tone, at the cut-off the
            // sweep from 18 kHz down to the end has reached.
            const double cutoff = 18000.0 * std::pow (end / 18000.0, d / length);
            const double r = std::tan (M_PI * toneHz / rate) / std::tan (M_PI * cutoff / rate);
            const double k = 2.0 - 1.7 * resonance;
            return std::pair { 1.0 / std::sqrt ((1.0 - r * r) * (1.0 - r * r) + k * k * r * r), 0.0 };
        };
    };
    const auto reNote = [&] (int row, int root)
    {
        return [=, &detectedKey] (double d)
        {
            const int offsets[][8] { { 0, 2, 0, -2, 0, 3, 5, 7 }, { 0, 0, 7, 7, 5, 5, 3, 2 } };
            const int note = 84 + offsets[row][(int) (d / (0.5 * beat)) % 8];
            // The nearest note of the root's scale, upwards on a tie; Auto scale: major when the
            // engine hears a major key, else minor.
            const bool major = detectedKey >= 0 && detectedKey < 12;
            const int degrees[] { 0, 2, major ? 4 : 3, 5, 7, major ? 9 : 8, major ? 11 : 10 };
            int best = 99;
            for (const int g : degrees)
                for (const int octave : { -12, 0, 12 })
                {
                    const int o = ((root + g - note) % 12 + 12) % 12 + octave;
                    if (std::abs (o) < std::abs (best) || (std::abs (o) == std::abs (best) && o > best))
                        best = o;
                }
            return std::pair { (double) (note + best - 84), 0.0 };
        };
    };

    const Case cases[] {
        { "STUTTER of a sixteenth", { fillStutter, 1.0f, 0.0f }, Heard::readPosition, stutter (1.0, 0.0) },
        { "STUTTER of an eighth, an octave up per repeat", { fillStutter, 2.0f, 12.0f }, Heard::readPosition, stutter (2.0, 12.0) },
        { "STUTTER of a thirty-second, a fifth down per repeat", { fillStutter, 0.5f, -7.0f }, Heard::readPosition, stutter (0.5, -7.0) },
        { "STUTTER below a thirty-second", { fillStutter, 0.01f, 0.0f }, Heard::readPosition, stutter (0.03125, 0.0) },
        { "REVERSE", { fillReverse, 1.0f, 0.0f }, Heard::readPosition, reverse (1.0) },
        { "REVERSE at half speed", { fillReverse, 0.5f, 0.0f }, Heard::readPosition, reverse (0.5) },
        { "REVERSE without a speed", { fillReverse, 0.0f, 0.0f }, Heard::readPosition, reverse (1.0) },
        { "REVERSE at double speed", { fillReverse, 2.0f, 0.0f }, Heard::readPosition, reverse (2.0) },
        { "HALF TIME", { fillHalfTime, 0.0f, 0.0f }, Heard::readPosition, [&] (double d) { return std::pair { start + 0.5 * d, 1.0 }; } },
        { "GLITCH", { fillGlitch, 0.0f, 0.0f }, Heard::readPosition, glitch },
        { "FILTER down to 400 Hz", { fillFilter, 400.0f, 0.0f }, Heard::toneLevel, filter (400.0, 0.0) },
        { "FILTER down to 80 Hz, resonant", { fillFilter, 1.0f, 0.6f }, Heard::toneLevel, filter (80.0, 0.6) },
        { "FILTER without an end", { fillFilter, 0.0f, 0.0f }, Heard::toneLevel, filter (400.0, 0.0) },
        { "RE-NOTE row 0 in C", { fillReNote, 0.0f, 1.0f }, Heard::tonePitch, reNote (0, 0) },
        { "RE-NOTE row 9 (row 1) in A", { fillReNote, 9.0f, 10.0f }, Heard::tonePitch, reNote (1, 9) },
    };

    for (const auto& c : cases)
    {
        FillRig f ({ c.segment }, 1, 4.0f);
        const bool tone = c.heard != Heard::readPosition;
        std::vector<float> in ((size_t) (3 * 4 * beat));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = tone ? 0.25f * (float) std::sin (2.0 * M_PI * toneHz * (double) i / rate) : (float) (ramp * (double) i);
        const auto out = f.run (in);
        detectedKey = f.rig.engine->detectedKey;
        const int fade = f.rig.engine->fillFadeLength;

        if (c.heard == Heard::readPosition)
        {
            int worst = -1;
            double worstError = 0.0;
            for (int d = fade; d < length; ++d)
            {
                const auto [position, gain] = c.formula (d);
                const double error = std::fabs (out[(size_t) (start + d)] - gain * ramp * position);
                if (error > worstError)
                {
                    worstError = error;
                    worst = d;
                }
            }
            EXPECT_LT (worstError, 2.0e-7) << c.name << ": at segment sample " << worst << " the output reads position "
                                           << out[(size_t) (start + worst)] / ramp << " instead of "
                                           << c.formula (worst).first << " (gain " << c.formula (worst).second << ")";
        }
        else if (c.heard == Heard::toneLevel)
        {
            for (const double x : { 0.1, 0.3, 0.5, 0.6, 0.7, 0.8, 0.9, 0.97 })
            {
                const int at = start + (int) (x * length);
                const double heard = pliventest::fitTone (out, toneHz, rate, at - 480, at + 480).level / 0.25;
                const double expected = c.formula (x * length).first;
                EXPECT_NEAR (20.0 * std::log10 (heard), 20.0 * std::log10 (expected), 0.5) << c.name << " at " << x << " of the segment";
            }
        }
        else
        {
            // Where the shifter's two taps meet a pure tone near opposite phase, the tone's energy
            // moves to side bands a grain rate (22 Hz) away: what is checked is the semitone whose
            // band, half a semitone either side, holds the strongest tone.
            const auto strongestSemitone = [&] (int from, int to, int around)
            {
                int strongest = around;
                double loudest = -1.0;
                for (int semitone = around - 2; semitone <= around + 2; ++semitone)
                    for (int cents = -45; cents <= 45; cents += 5)
                    {
                        const double hz = toneHz * std::exp2 ((semitone + cents / 100.0) / 12.0);
                        if (const double level = pliventest::fitTone (out, hz, rate, from, to).level; level > loudest)
                        {
                            loudest = level;
                            strongest = semitone;
                        }
                    }
                return strongest;
            };
            for (int half = 0; half < 8; ++half)
            {
                const int from = start + half * beat / 2 + 2500, to = start + (half + 1) * beat / 2 - 500;
                const auto semitones = (int) c.formula (half * beat / 2 + 1000).first;
                EXPECT_EQ (strongestSemitone (from, to, semitones), semitones)
                    << c.name << ", half beat " << half << " (the engine hears key " << detectedKey << ")";
            }
        }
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

} // namespace filltest
