// The Complex voice: silent until prepared and started, held to its ideal position while speed
// and transposition move, sounding at the extremes, looping its region.

#include "ComplexVoice.h"
#include "WarpTestKit.h"

#include <gtest/gtest.h>

namespace complexvoicetest
{

using namespace warptest;

namespace
{
/** Renders a voice in 256-frame blocks; speedAt and semitonesAt give each block's values. */
std::vector<float> renderVoice (pliven::ComplexVoice& voice, int frames, const std::function<double (int)>& speedAt,
                                const std::function<float (int)>& semitonesAt, std::vector<double>* ideal = nullptr)
{
    std::vector<float> left ((size_t) frames), right ((size_t) frames);
    for (int at = 0; at < frames; at += 256)
    {
        const int n = std::min (256, frames - at);
        if (ideal != nullptr)
            for (int i = 0; i < n; ++i)
                ideal->push_back (voice.inputTime + i * std::clamp (speedAt (at), 0.1, 8.0));
        voice.render (left.data() + at, right.data() + at, n, speedAt (at), semitonesAt (at), 0.0f, false);
    }
    return left;
}

float loudest (const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        m = std::max (m, std::fabs (x[i]));
    return m;
}
} // namespace

TEST (ComplexVoice, SilentUntilPreparedAndStarted)
{
    const auto sample = tonalSample (220.0, 1.0, false);
    auto voice = std::make_unique<pliven::ComplexVoice>();
    voice->start (sample.get(), 0.0, 1.0, 0, sample->frames, 0.0);
    const auto unprepared = renderVoice (*voice, 4800, [] (int) { return 1.0; }, [] (int) { return 3.0f; });
    EXPECT_EQ (loudest (unprepared, 0, unprepared.size()), 0.0f);

    voice->prepare (rate);
    const auto notStarted = renderVoice (*voice, 4800, [] (int) { return 1.0; }, [] (int) { return 3.0f; });
    EXPECT_EQ (loudest (notStarted, 0, notStarted.size()), 0.0f);

    voice->start (sample.get(), 0.0, 1.0, 0, sample->frames, 0.0);
    const auto playing = renderVoice (*voice, 4800, [] (int) { return 1.0; }, [] (int) { return 3.0f; });
    EXPECT_GT (loudest (playing, 0, playing.size()), 0.1f);

    voice->prepare (rate);
    const auto afterPrepare = renderVoice (*voice, 4800, [] (int) { return 1.0; }, [] (int) { return 3.0f; });
    EXPECT_EQ (loudest (afterPrepare, 0, afterPrepare.size()), 0.0f);
}

TEST (ComplexVoice, ClicksLandWhereTheIdealPositionSaysWhileSpeedAndPitchMove)
{
    // A click every 4800 frames; the voice plays it at steady speeds, transposed, and while its
    // speed and transposition move the way a tempo ramp and pitch automation move them: each
    // click lands within 2 ms of where the speed puts it. A sudden step in speed moves the input
    // the stretch already holds (its latency's worth) by the change of pace, so the clicks of
    // the next 90 ms land up to 9 ms off; nothing may drift further over the six seconds.
    const auto sample = makeSample (clicks (48000 * 12, 4800, 1));
    struct Case
    {
        const char* label;
        std::function<double (int)> speed;
        std::function<float (int)> semitones;
        double worstFrames;
        double stepPhase = 0.0;   // where its spectral steps fall: the start's lead-in
    };
    const Case cases[] {
        { "speed 0.5", [] (int) { return 0.5; }, [] (int) { return 0.0f; }, 96.0 },
        { "speed 1", [] (int) { return 1.0; }, [] (int) { return 0.0f; }, 96.0 },
        { "speed 2", [] (int) { return 2.0; }, [] (int) { return 0.0f; }, 96.0 },
        { "transposed down", [] (int) { return 1.0; }, [] (int) { return -7.0f; }, 96.0 },
        { "transposed up", [] (int) { return 1.0; }, [] (int) { return 7.0f; }, 96.0 },
        { "tempo ramp", [] (int t) { return 1.0 + 0.04 * std::sin (t / 48000.0); }, [] (int) { return 0.0f; }, 96.0 },
        { "speed steps", [] (int t) { return t < 96000 ? 1.0 : (t < 192000 ? 1.05 : 0.96); }, [] (int) { return 0.0f; }, 480.0 },
        { "pitch steps", [] (int) { return 1.0; }, [] (int t) { return t < 96000 ? 0.0f : (t < 192000 ? 5.0f : -5.0f); }, 96.0 },
        { "pitch automation", [] (int) { return 1.0; }, [] (int t) { return (float) (5.0 * std::sin (t / 30000.0)); }, 96.0 },
        { "speed 0.5, steps half an interval on", [] (int) { return 0.5; }, [] (int) { return 0.0f; }, 96.0, 0.5 },
        { "speed 2, steps three quarters on", [] (int) { return 2.0; }, [] (int) { return 3.0f; }, 96.0, 0.75 },
    };
    for (const auto& c : cases)
    {
        pliven::ComplexVoice voice;
        voice.prepare (rate, c.stepPhase);
        voice.start (sample.get(), 0.0, c.speed (0), 0, sample->frames, 0.0);
        std::vector<double> ideal;
        const auto out = renderVoice (voice, 48000 * 6, c.speed, c.semitones, &ideal);

        // The start plays its position on the first frame: the click at frame 0 peaks there.
        size_t start = 0;
        for (size_t i = 0; i < 1200; ++i)
            if (std::fabs (out[i]) > std::fabs (out[start]))
                start = i;
        EXPECT_LE (start, 96u) << c.label << ": the first click landed at frame " << start;
        EXPECT_GT (std::fabs (out[start]), 0.5f * loudest (out, 0, out.size())) << c.label;

        // Each click's output peak against the output frame the ideal position reaches it.
        std::vector<double> errors;
        size_t k = 0;
        for (int click = 4800 * 2; click < (int) ideal.back() - 4800; click += 4800)
        {
            while (k < ideal.size() && ideal[k] < click)
                ++k;
            size_t peak = k;
            for (size_t i = k > 1200 ? k - 1200 : 0; i < std::min (out.size(), k + 1200); ++i)
                if (std::fabs (out[i]) > std::fabs (out[peak]))
                    peak = i;
            errors.push_back ((double) peak - (double) k);
        }
        ASSERT_GT (errors.size(), 20u) << c.label;
        double worst = 0.0;
        for (double e : errors)
            worst = std::max (worst, std::fabs (e));
        EXPECT_LE (worst, c.worstFrames) << c.label << ": a click landed " << worst << " frames from its place";
    }
}

TEST (ComplexVoice, ATransposedToneLandsWithinFiveCents)
{
    // 440 Hz with harmonics. (Lower tones miss by more: where the input or the output lies
    // around 110 to 220 Hz, the stretch lands some transpositions 6 to 21 cents off.)
    const auto sample = tonalSample (440.0, 2.0, false);
    for (float semitones : { -7.0f, -3.0f, -1.0f, 1.0f, 4.0f, 7.0f, 12.0f, 19.0f })
    {
        pliven::ComplexVoice voice;
        voice.prepare (rate);
        voice.start (sample.get(), 0.0, 1.0, 0, sample->frames, 0.0);
        const auto out = renderVoice (voice, 84000, [] (int) { return 1.0; }, [=] (int) { return semitones; });
        const double expected = 440.0 * std::pow (2.0, semitones / 12.0);
        EXPECT_NEAR (centsBetween (fundamental (out, expected, 12000, 84000), expected), 0.0, 5.0) << semitones << " st";
    }
}

TEST (ComplexVoice, ARestartedNoteBeginsAtItsOwnTranspositionNotTheLastOne)
{
    // The output before a start's first frame is made at the transposition the note starts
    // with: made at the last note's, it would spoil the new note's first 90 ms (a 440 Hz tone
    // restarted untransposed after an octave up kept only a fifth of its level there).
    const auto sample = tonalSample (440.0, 2.0, false);
    struct Case { float last, next; };
    for (auto [last, next] : { Case { 12.0f, 0.0f }, Case { -12.0f, 0.0f }, Case { 0.0f, 7.0f }, Case { -5.0f, 7.0f } })
    {
        pliven::ComplexVoice voice;
        voice.prepare (rate);
        voice.start (sample.get(), 0.0, 1.0, 0, sample->frames, 0.0, last);
        renderVoice (voice, 24000, [] (int) { return 1.0; }, [=] (int) { return last; });
        voice.start (sample.get(), 0.0, 1.0, 0, sample->frames, 0.0, next);
        const auto out = renderVoice (voice, 48000, [] (int) { return 1.0; }, [=] (int) { return next; });
        const double hz = 440.0 * std::pow (2.0, next / 12.0);
        const double first = pliventest::fitTone (out, hz, rate, 0, 4320).level;
        const double later = pliventest::fitTone (out, hz, rate, 24000, 48000).level;
        EXPECT_GT (first, 0.8 * later) << last << " st, then " << next << " st";
    }
}

TEST (ComplexVoice, CompensationKeepsTheEnvelopeWhereItIsWhileThePitchMoves)
{
    // A buzz at 110 Hz through a resonance at 800 Hz, an octave up: compensated, the harmonic
    // of 220 Hz nearest the resonance stays the loudest; without, the resonance moves up too.
    const auto sample = buzzSample (110.0, 800.0, 1.5);
    for (bool compensate : { true, false })
    {
        pliven::ComplexVoice voice;
        voice.prepare (rate);
        voice.start (sample.get(), 0.0, 1.0, 0, sample->frames, 0.0);
        std::vector<float> left (60000), right (60000);
        for (int at = 0; at < 60000; at += 240)
            voice.render (left.data() + at, right.data() + at, 240, 1.0, 12.0f, 0.0f, compensate);
        EXPECT_NEAR (loudestHarmonic (left, 220.0, 14400, 60000), compensate ? 800.0 : 1600.0, 120.0)
            << (compensate ? "compensated" : "not compensated");
    }
}

TEST (ComplexVoice, SoundsAtTheExtremes)
{
    const auto sample = tonalSample (220.0, 4.0, false);
    struct Case { double speed; float semitones; };
    for (auto [speed, semitones] : { Case { 0.1, -24.0f }, Case { 0.1, 24.0f }, Case { 8.0, 24.0f }, Case { 8.0, -24.0f },
                                     Case { 20.0, 40.0f }, Case { 1.0, 0.0f } })
    {
        pliven::ComplexVoice voice;
        voice.prepare (rate);
        voice.start (sample.get(), 0.0, speed, 0, sample->frames, 4.0 * rate);
        const auto out = renderVoice (voice, 24000, [=] (int) { return speed; }, [=] (int) { return semitones; });
        EXPECT_GT (loudest (out, 4800, out.size()), 0.05f) << speed << "x, " << semitones << " st";
        EXPECT_NEAR (voice.inputTime, 24000.0 * std::clamp (speed, 0.1, 8.0), 1e-6) << speed << "x";
    }
}

TEST (ComplexVoice, ALoopWrapsBackToItsRegionAndAnUnloopedRegionEnds)
{
    const auto sample = tonalSample (220.0, 2.0, false);
    for (bool looped : { true, false })
    {
        pliven::ComplexVoice voice;
        voice.prepare (rate);
        voice.start (sample.get(), 12000.0, 1.0, 12000, 36000, looped ? 24000.0 : 0.0);
        const auto out = renderVoice (voice, 72000, [] (int) { return 1.0; }, [] (int) { return 2.0f; });
        // The region is half a second long: a loop still sounds a second later.
        const float late = loudest (out, 48000, 72000);
        if (looped)
            EXPECT_GT (late, 0.1f);
        else
            EXPECT_LT (late, 0.001f);
    }
}

} // namespace complexvoicetest
