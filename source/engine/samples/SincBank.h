#pragma once

#include "SampleData.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pliven
{
/** Modified Bessel function of the first kind, order zero, by its power series (39 terms,
    double precision). */
double I0 (double x);

/** Seven polyphase Kaiser-windowed sinc kernels for reading a sample at any fractional
    position and speed on the audio thread. Each kernel holds 257 phase rows of `taps`
    coefficients (row j is for a fractional position of j/256); every row has unity gain at DC.
    Slower kernels cut lower so that a sample read faster than its own rate does not alias.

    The bank is built once (thread-safe) by get(); the engine calls prepareSincBank() when it is
    prepared so that the audio thread never builds it. Reading allocates nothing. */
struct SincBank
{
    static constexpr int numKernels = 7;
    static constexpr int numPhases = 257;

    struct Kernel
    {
        int32_t taps = 0;
        float cutoff = 1.0f;
        std::vector<float> coefficients; // taps * 257, phase by phase
    };

    std::array<Kernel, numKernels> kernels;

    /** The bank, built on the first call. */
    static const SincBank& get();

    /** The kernel for a read speed (input frames per output frame): kernel 0 up to 1.02, else
        the first kernel whose cut-off is at most 1/speed + 0.02, else kernel 6. */
    static inline int kernelFor (double speed) noexcept
    {
        static constexpr float cutoffs[numKernels] = { 1.0f, 0.8f, 0.66f, 0.5f, 0.4f, 0.33f, 0.25f };
        if (! (speed > 1.02))
            return 0;
        const float limit = 1.0f / (float) speed + 0.02f;
        for (int k = 0; k < numKernels - 1; ++k)
            if (cutoffs[k] <= limit)
                return k;
        return numKernels - 1;
    }

    /** The kernel rows for a fractional read position: the row below and above it and where
        between them it lies, and the sample frame of the kernel's first tap. */
    struct Taps
    {
        const float* row0;
        const float* row1;
        float t;
        int64_t first;
        int n;

        float coefficient (int k) const noexcept { return row0[k] + (row1[k] - row0[k]) * t; }
    };

    static inline Taps tapsAt (const Kernel& kernel, double position) noexcept
    {
        const int n = kernel.taps;
        const double whole = std::floor (position);
        const float phi = (float) (position - whole) * 256.0f;
        int j = (int) phi;
        if (j > 255) j = 255;
        if (j < 0) j = 0;
        const float* row0 = kernel.coefficients.data() + (size_t) j * (size_t) n;
        return { row0, row0 + n, phi - (float) j, (int64_t) whole - n / 2 + 1, n };
    }

    /** Interpolated value of both channels at a fractional frame position. Taps outside
        0..frames-1 contribute nothing (no renormalisation), so reads near or past the ends fade
        out. A non-finite or absurd position reads silence. */
    inline void read (const float* left, const float* right, int64_t frames, double position,
                      double speed, float& outLeft, float& outRight) const noexcept
    {
        outLeft = 0.0f;
        outRight = 0.0f;
        if (! (position > -1.0e15 && position < 1.0e15) || frames <= 0)
            return;

        const Taps taps = tapsAt (kernels[(size_t) kernelFor (speed)], position);
        const int n = taps.n;
        const int64_t first = taps.first;
        if (first >= frames || first + n <= 0)
            return;

        float sumL = 0.0f, sumR = 0.0f;
        if (first >= 0 && first + n <= frames)
        {
            const float* l = left + first;
            const float* r = right + first;
            for (int k = 0; k < n; ++k)
            {
                const float c = taps.coefficient (k);
                sumL += c * l[k];
                sumR += c * r[k];
            }
        }
        else
        {
            for (int k = 0; k < n; ++k)
            {
                const int64_t f = first + k;
                if (f < 0 || f >= frames)
                    continue;
                const float c = taps.coefficient (k);
                sumL += c * left[f];
                sumR += c * right[f];
            }
        }
        outLeft = sumL;
        outRight = sumR;
    }

    /** The read of a loop over frames loopStart..loopEnd-1 of a sample: a tap beyond either end
        of the loop reads the frame as far inside its other end, so the join of the loop's end to
        its start reads as one continuous signal. */
    inline void readLooped (const SampleData& sample, int64_t loopStart, int64_t loopEnd, double position, double speed,
                            float& outLeft, float& outRight) const noexcept
    {
        outLeft = 0.0f;
        outRight = 0.0f;
        const int64_t length = loopEnd - loopStart;
        if (! (position > -1.0e15 && position < 1.0e15) || length <= 0 || loopStart < 0 || loopEnd > sample.frames)
            return;

        const Taps taps = tapsAt (kernels[(size_t) kernelFor (speed)], position);
        float sumL = 0.0f, sumR = 0.0f;
        int64_t f = loopStart + ((taps.first - loopStart) % length + length) % length;
        for (int k = 0; k < taps.n; ++k)
        {
            const float c = taps.coefficient (k);
            sumL += c * sample.left[(size_t) f];
            sumR += c * sample.right[(size_t) f];
            if (++f == loopEnd)
                f = loopStart;
        }
        outLeft = sumL;
        outRight = sumR;
    }

    /** The same read on a sample's two channels. */
    inline void read (const SampleData& sample, double position, double speed,
                      float& outLeft, float& outRight) const noexcept
    {
        read (sample.left.data(), sample.right.data(), sample.frames, position, speed, outLeft, outRight);
    }
};

/** Builds the sinc bank and the resampler's table if they are not built yet. The engine calls
    this from prepare (never on the audio thread); any later call returns at once. */
void prepareSincBank();
} // namespace pliven
