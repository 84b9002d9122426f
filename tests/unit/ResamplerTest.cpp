/*
 * Tests resampleChannel, which fills the output vector from one channel of samples at one rate
 * converted to another. The tests check lengths, copies at equal rates, the empty case and
 * constant signals. Frequency response and aliasing are measured with pliventest::fitTone and with
 * RMS over the middle of the output. The measured gains and leftovers are also printed as tables.
 */
#include "Resampler.h"
#include "ToneFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace resamplertest
{

namespace
{
std::vector<float> sine (double freq, double rate, int count, float level = 0.5f)
{
    std::vector<float> v ((size_t) count);
    for (int i = 0; i < count; ++i)
        v[(size_t) i] = level * (float) std::sin (2.0 * M_PI * freq * i / rate);
    return v;
}

using pliventest::fitTone;
} // namespace

TEST (Resampler, EqualRatesCopyExactly)
{
    const auto in = sine (440.0, 48000.0, 1000);
    std::vector<float> out { 1.0f, 2.0f };
    // Rates 1e-7 apart count as equal, so the output is an exact copy, and out's earlier contents
    // are replaced, not appended to.
    pliven::resampleChannel (in.data(), (int) in.size(), 48000.0, 48000.0000001, out);
    EXPECT_EQ (out, in);
}

TEST (Resampler, EmptyInputGivesEmptyOutput)
{
    std::vector<float> out { 1.0f };
    // A count of 0 with no data clears out.
    pliven::resampleChannel (nullptr, 0, 44100.0, 48000.0, out);
    EXPECT_TRUE (out.empty());
}

TEST (Resampler, LengthsFollowTheRateRatio)
{
    struct Case { int count; double from, to; int expected; };
    // Output length is floor (count × to / from), never below one frame: 16 × 44100 / 48000 = 14.7
    // gives 14, and 16 × 48000 / 192000 gives 4.
    const Case cases[] = {
        { 16, 48000, 44100, 14 },        // floor (16 / 1.0884)
        { 1, 48000, 44100, 1 },          // never fewer than one frame
        { 1, 44100, 48000, 1 },
        { 44100, 44100, 48000, 48000 },  // one second stays one second
        { 48000, 48000, 96000, 96000 },
        { 44100, 44100, 96000, 96000 },
        { 96000, 96000, 48000, 48000 },
        { 1000, 44100, 48000, 1088 },    // floor (1000 * 48000 / 44100) = floor (1088.43)
        { 16, 192000, 48000, 4 },
    };
    for (const auto& c : cases)
    {
        std::vector<float> in ((size_t) c.count, 0.25f), out;
        pliven::resampleChannel (in.data(), c.count, c.from, c.to, out);
        EXPECT_EQ ((int) out.size(), c.expected) << c.count << " frames " << c.from << " -> " << c.to;
    }
}

TEST (Resampler, SingleFrameKeepsItsValue)
{
    const float one = 0.7f;
    std::vector<float> out;
    pliven::resampleChannel (&one, 1, 48000.0, 44100.0, out);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_FLOAT_EQ (out[0], 0.7f);
}

TEST (Resampler, ConstantStaysConstantUpToBothEnds)
{
    const double rates[][2] = { { 44100, 48000 }, { 48000, 96000 }, { 96000, 48000 }, { 48000, 44100 }, { 22050, 96000 } };
    for (const auto& r : rates)
    {
        std::vector<float> in (3000, -0.4f), out;
        pliven::resampleChannel (in.data(), (int) in.size(), r[0], r[1], out);
        ASSERT_FALSE (out.empty());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], -0.4f, 1.0e-5f) << r[0] << " -> " << r[1] << " at " << i;
    }
}

// 44.1 kHz to 48 kHz to 96 kHz: a sine keeps its frequency and level through both steps.
TEST (Resampler, SineKeepsFrequencyAndLevelThroughTheChain)
{
    std::printf ("  tone Hz | 44.1k->48k gain dB  residual dB | 48k->96k gain dB  residual dB\n");
    const double tones[] = { 50, 440, 1000, 5000, 10000, 15000, 18000, 20000 };
    for (double f : tones)
    {
        const auto in = sine (f, 44100.0, 44100);
        std::vector<float> at48, at96;
        pliven::resampleChannel (in.data(), (int) in.size(), 44100.0, 48000.0, at48);
        pliven::resampleChannel (at48.data(), (int) at48.size(), 48000.0, 96000.0, at96);
        // One second in stays exactly one second out at each rate.
        ASSERT_EQ (at48.size(), 48000u);
        ASSERT_EQ (at96.size(), 96000u);

        const auto fit48 = fitTone (at48, f, 48000.0, 2000, 46000);
        const auto fit96 = fitTone (at96, f, 96000.0, 4000, 92000);
        // Gain relative to the input amplitude 0.5, where 0 dB means the level is unchanged.
        const double gain48 = 20.0 * std::log10 (fit48.level / 0.5);
        const double gain96 = 20.0 * std::log10 (fit96.level / 0.5);
        std::printf ("  %7.0f | %18.4f  %11.1f | %16.4f  %11.1f\n", f, gain48, fit48.residualDb, gain96, fit96.residualDb);

        // Tones above 18 kHz are only printed; 20 kHz lies close to the 22.05 kHz Nyquist
        // frequency of the input.
        if (f <= 18000.0) // passband: flat and clean
        {
            EXPECT_NEAR (gain48, 0.0, 0.05) << f;
            EXPECT_NEAR (gain96, 0.0, 0.05) << f;
            EXPECT_LT (fit48.residualDb, -70.0) << f;
            EXPECT_LT (fit96.residualDb, -70.0) << f;
        }
    }
}

// Going down, a tone above the new Nyquist frequency must not fold back into the audio.
TEST (Resampler, AliasRejectionWhenTheRateFalls)
{
    // The kernel cuts at 0.97 of the new Nyquist frequency; its transition band reaches to about
    // 1.25 times it, beyond which the stop band holds.
    struct Case { double from, to, tone, maxDb; };
    // At 96 → 48 kHz the new Nyquist is 24 kHz, the cut is at 23.28 kHz and the stop band starts
    // near 30 kHz. So 26.4 kHz lies in the transition band and needs only -25 dB, while 30 and 40
    // kHz need -90 dB. At 44.1 kHz the stop band starts near 27.6 kHz, so 24.3 kHz is in
    // transition and 30 kHz is not.
    const Case cases[] = { { 96000, 48000, 26400, -25.0 }, { 96000, 48000, 30000, -90.0 }, { 96000, 48000, 40000, -90.0 },
                           { 48000, 44100, 23500, -20.0 }, { 96000, 44100, 24300, -25.0 }, { 96000, 44100, 30000, -90.0 } };
    for (const auto& c : cases)
    {
        const auto in = sine (c.tone, c.from, (int) c.from);
        std::vector<float> out;
        pliven::resampleChannel (in.data(), (int) in.size(), c.from, c.to, out);
        const int n = (int) out.size();
        double energy = 0.0;
        // The first and last tenth are skipped so edge effects do not count.
        for (int i = n / 10; i < n - n / 10; ++i)
            energy += (double) out[(size_t) i] * out[(size_t) i];
        const double rms = std::sqrt (energy / (n - 2 * (n / 10)));
        // Measured against the input's RMS 0.5 / √2 ≈ 0.354; the 1e-12 floor keeps log10 finite
        // when nothing is left.
        const double rejectionDb = 20.0 * std::log10 (std::max (rms, 1.0e-12) / (0.5 / std::sqrt (2.0)));
        std::printf ("  %.0f Hz tone %.0f -> %.0f: left over %.1f dB\n", c.tone, c.from, c.to, rejectionDb);
        EXPECT_LT (rejectionDb, c.maxDb);
    }
}

TEST (Resampler, DownsampledSineKeepsLevel)
{
    const auto in = sine (1000.0, 96000.0, 96000);
    std::vector<float> out;
    pliven::resampleChannel (in.data(), (int) in.size(), 96000.0, 44100.0, out);
    const auto fit = fitTone (out, 1000.0, 44100.0, 2000, 42000);
    // After 96 → 44.1 kHz a 1 kHz tone must keep its level within 0.05 dB.
    EXPECT_NEAR (20.0 * std::log10 (fit.level / 0.5), 0.0, 0.05);
    EXPECT_LT (fit.residualDb, -70.0);
}

} // namespace resamplertest
