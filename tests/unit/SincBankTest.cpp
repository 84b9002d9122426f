/*
 * Pins down how the SincBank interpolator behaves, using plain buffers built in each test. The
 * shared bank comes from SincBank::get(). kernelFor maps a playback speed to one of its kernels.
 * read turns a buffer, a fractional frame position and a speed into one left and one right value.
 * readLooped does the same inside a loop region of a SampleData. The tests check the kernel
 * table's shape and gain, exact reads at integer positions, silence past the buffer ends, reads
 * across loop joins, and error and alias levels measured on sine tones.
 */
#include "SampleData.h"
#include "SincBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace sincbanktest
{

TEST (SincBank, BesselMatchesItsKnownValue)
{
    // Two fixed values pin I0: one at 9.0 to within 1e-9, and an exact 1.0 at zero.
    EXPECT_NEAR (pliven::I0 (9.0), 1093.5883545113745, 1.0e-9);
    EXPECT_DOUBLE_EQ (pliven::I0 (0.0), 1.0);
}

TEST (SincBank, KernelForSpeed)
{
    struct Case { double speed; int kernel; int taps; };
    // Each speed is paired with the kernel index kernelFor must pick and that kernel's tap count.
    // Speeds up to 1.02 share kernel 0 with 32 taps, and 1.03 already moves to kernel 1 with 40.
    // Speed 5.0 reaches kernel 6 with 128 taps.
    const Case cases[] = { { 0.5, 0, 32 }, { 1.0, 0, 32 }, { 1.02, 0, 32 }, { 1.03, 1, 40 }, { 1.5, 2, 48 },
                           { 2.0, 3, 64 }, { 2.5, 4, 80 }, { 3.0, 5, 96 }, { 5.0, 6, 128 } };
    const auto& bank = pliven::SincBank::get();
    for (const auto& c : cases)
    {
        EXPECT_EQ (pliven::SincBank::kernelFor (c.speed), c.kernel) << c.speed;
        EXPECT_EQ (bank.kernels[(size_t) c.kernel].taps, c.taps);
    }
}

TEST (SincBank, EveryPhaseHasUnityGainAtDc)
{
    const auto& bank = pliven::SincBank::get();
    for (const auto& kernel : bank.kernels)
    {
        // Each kernel stores 257 phases of `taps` coefficients, phase-major, so phase j starts at
        // j * taps.
        ASSERT_EQ (kernel.coefficients.size(), (size_t) kernel.taps * 257u);
        for (int j = 0; j < 257; ++j)
        {
            double sum = 0.0;
            for (int k = 0; k < kernel.taps; ++k)
                sum += kernel.coefficients[(size_t) (j * kernel.taps + k)];
            // The taps of each phase must sum to 1 within 1e-5, so a constant signal keeps its
            // level at any fractional position.
            ASSERT_NEAR (sum, 1.0, 1.0e-5) << "taps " << kernel.taps << " phase " << j;
        }
    }
}

TEST (SincBank, IntegerPositionAtSpeedOneReadsTheSampleItself)
{
    // The bank is prepared explicitly here before the first read.
    pliven::prepareSincBank();
    std::vector<float> l (200), r (200);
    for (int i = 0; i < 200; ++i)
    {
        l[(size_t) i] = std::sin (0.37f * i) * 0.8f;
        r[(size_t) i] = (i % 7) * 0.1f - 0.3f;
    }
    for (int p : { 0, 1, 15, 100, 199 })
    {
        float a = 0, b = 0;
        pliven::SincBank::get().read (l.data(), r.data(), 200, (double) p, 1.0, a, b);
        // The check is exact equality, not a tolerance, so at an integer position and speed 1 any
        // weight other than the sample's own must contribute exactly nothing.
        EXPECT_EQ (a, l[(size_t) p]) << p;
        EXPECT_EQ (b, r[(size_t) p]) << p;
    }
}

TEST (SincBank, ReadsPastTheEndsAreQuietAndNotRenormalised)
{
    std::vector<float> ones (100, 1.0f);
    const auto& bank = pliven::SincBank::get();
    float a = 0, b = 0;
    // At -0.5 the kernel straddles frame 0, and frames before it count as zero.
    bank.read (ones.data(), ones.data(), 100, -0.5, 1.0, a, b);
    EXPECT_GT (a, 0.3f);
    EXPECT_LT (a, 0.7f); // about half the kernel lies on frames that exist
    // Fully inside the buffer, the all-ones input must come back as 1.
    bank.read (ones.data(), ones.data(), 100, 50.5, 1.0, a, b);
    EXPECT_NEAR (a, 1.0f, 1.0e-5f);
    // Position 200 is past the 100-frame buffer, so no frame lies under the kernel and the result
    // is exactly 0. A NaN position gives 0 too.
    bank.read (ones.data(), ones.data(), 100, 200.0, 1.0, a, b);
    EXPECT_EQ (a, 0.0f);
    bank.read (ones.data(), ones.data(), 100, std::nan (""), 1.0, a, b);
    EXPECT_EQ (a, 0.0f);
}

TEST (SincBank, ALoopedReadCrossesTheJoinAsIfTheLoopWereLaidTwice)
{
    // Frames 10..49 of a sample are a loop; the same 40 frames laid out five times in a row
    // give the reads a loop across its join should give, up to the longest kernel.
    pliven::SampleData sample;
    sample.frames = 60;
    for (int i = 0; i < 60; ++i)
    {
        // Frames outside the loop carry a +5 offset, so any read that strays outside frames 10..49
        // shows up as a large mismatch.
        sample.left.push_back (std::sin (0.9f * (float) i) + (i < 10 || i >= 50 ? 5.0f : 0.0f)); // outside the loop: not read
        sample.right.push_back ((float) (i % 3) - 1.0f);
    }
    std::vector<float> l, r;
    for (int copy = 0; copy < 5; ++copy)
        for (int i = 10; i < 50; ++i)
        {
            l.push_back (sample.left[(size_t) i]);
            r.push_back (sample.right[(size_t) i]);
        }
    const auto& bank = pliven::SincBank::get();
    for (const double speed : { 1.0, 1.25, 5.0 })
        for (const double position : { 10.0, 10.3, 12.75, 30.5, 48.6, 49.9, 8.2, 51.4 })
        {
            float a, b, wantL, wantR;
            bank.readLooped (sample, 10, 50, position, speed, a, b);
            // Loop frame 10 maps to index 80 of the tiled buffer, the start of its third copy.
            // This leaves two full copies, 80 frames, on either side for the kernel. For example,
            // position 51.4 maps to 121.4 and 8.2 maps to 78.2, so positions just outside the loop
            // are compared as if wrapped.
            bank.read (l.data(), r.data(), (int64_t) l.size(), position - 10.0 + 80.0, speed, wantL, wantR);
            EXPECT_NEAR (a, wantL, 1.0e-5f) << "position " << position << " at speed " << speed;
            EXPECT_NEAR (b, wantR, 1.0e-5f) << "position " << position << " at speed " << speed;
        }
}

// A sine read at fractional positions keeps its level; read fast, the lower kernels remove
// what would alias.
TEST (SincBank, FractionalReadsKeepLevelAndFastReadsDoNotAlias)
{
    const double rate = 48000.0;
    const int n = 48000;
    auto make = [&] (double f)
    {
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = 0.5f * (float) std::sin (2.0 * M_PI * f * i / rate);
        return v;
    };
    const auto& bank = pliven::SincBank::get();

    for (double f : { 1000.0, 8000.0, 16000.0 })
    {
        const auto x = make (f);
        double err = 0.0, ref = 0.0;
        for (int i = 1000; i < 20000; ++i)
        {
            // The fraction cycles through 0.37, 0.47, 0.57, 0.67 and 0.77 as i mod 5 changes. For
            // example, i = 1003 reads at 1003.67.
            const double pos = i * 1.0 + 0.37 + (i % 5) * 0.1;
            float a, b;
            bank.read (x.data(), x.data(), n, pos, 1.0, a, b);
            const double want = 0.5 * std::sin (2.0 * M_PI * f * pos / rate);
            err += (a - want) * (a - want);
            ref += want * want;
        }
        // The error energy is taken relative to the reference energy, so -60 dB means the error
        // power is a millionth of the signal power.
        const double errDb = 10.0 * std::log10 (err / ref);
        std::printf ("  %5.0f Hz at speed 1, fractional positions: error %.1f dB\n", f, errDb);
        // The 16 kHz tone only has to reach -30 dB, and the tones below 10 kHz must reach -60 dB.
        EXPECT_LT (errDb, f < 10000.0 ? -60.0 : -30.0);
    }

    // At speed 2 a 18 kHz tone lies above the new Nyquist frequency (12 kHz): kernel 3 cuts it.
    const auto x = make (18000.0);
    double energy = 0.0;
    int count = 0;
    for (double pos = 1000.0; pos < 40000.0; pos += 2.0)
    {
        float a, b;
        // The reads step two frames at a time from a quarter-frame offset, like playback at speed
        // 2.
        bank.read (x.data(), x.data(), n, pos + 0.25, 2.0, a, b);
        energy += a * a;
        ++count;
    }
    // The RMS of the output is measured against the tone's own RMS, 0.5/√2 ≈ 0.354, so 0 dB would
    // mean the 18 kHz tone passed through untouched.
    const double leftDb = 20.0 * std::log10 (std::sqrt (energy / count) / (0.5 / std::sqrt (2.0)));
    std::printf ("  18 kHz read at speed 2: left over %.1f dB\n", leftDb);
    EXPECT_LT (leftDb, -40.0);
}

} // namespace sincbanktest
