// The guide analysis's transform: a windowed real frame of the sizes the hit detector's two
// spectral watches use (256 and 512 samples at 44.1 and 48 kHz, 512 and 1024 at 96 kHz) turned
// into the squared magnitudes of its bins, by JUCE's FFT (on Linux its own fallback) and by
// Signalsmith Linear's. JUCE's fallback turns a real frame into a complex one of the same size,
// so the analysers packed it into a complex one of half its size (even samples real, odd ones
// imaginary) and untangled the bins after; both are measured, as is Linear's real FFT, which
// does the packing and untangling itself. 4096: the off-line key detection's frame.

#include "LinearFft.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace
{
using Complex = std::complex<float>;

/** A Hann-windowed frame of noise with a few partials, as a hat over a bass note gives. */
std::vector<float> windowedFrame (int size)
{
    std::vector<float> frame ((size_t) size);
    uint32_t noise = 12345u;
    for (int i = 0; i < size; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const double white = (double) (noise >> 8) / 8388608.0 - 1.0;
        const double tone = std::sin (0.05 * i) + 0.3 * std::sin (0.71 * i);
        const double hann = 0.5 - 0.5 * std::cos (6.283185307179586 * i / size);
        frame[(size_t) i] = (float) (hann * (0.4 * white + tone));
    }
    return frame;
}

/** Turns the frame into the squared magnitudes of bins 1 to size / 2 − 1 once per iteration. */
template <typename ToPower>
void measureFrames (benchmark::State& state, int size, ToPower&& toPower)
{
    const auto frame = windowedFrame (size);
    std::vector<float> power ((size_t) size / 2);
    for (auto _ : state)
    {
        toPower (frame, power);
        benchmark::DoNotOptimize (power.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations()); // frames
}

void BM_JuceHalfSizeComplexFft (benchmark::State& state)
{
    const int size = (int) state.range (0), half = size / 2;
    juce::dsp::FFT fft ((int) std::log2 (half));
    std::vector<Complex> packed ((size_t) half), spectrum ((size_t) half), twiddles ((size_t) half + 1);
    for (int k = 0; k <= half; ++k)
        twiddles[(size_t) k] = Complex (std::polar (1.0, -6.283185307179586 * k / size));
    measureFrames (state, size, [&] (const std::vector<float>& frame, std::vector<float>& power) {
        for (int n = 0; n < half; ++n)
            packed[(size_t) n] = { frame[(size_t) (2 * n)], frame[(size_t) (2 * n + 1)] };
        fft.perform (packed.data(), spectrum.data(), false);
        // Bin k of the real frame from bins k and half − k of the packed one.
        for (int k = 1; k < half; ++k)
        {
            const auto z = spectrum[(size_t) k], mirrored = std::conj (spectrum[(size_t) (half - k)]);
            const auto even = 0.5f * (z + mirrored), difference = 0.5f * (z - mirrored);
            power[(size_t) k] = std::norm (even + twiddles[(size_t) k] * Complex { difference.imag(), -difference.real() });
        }
    });
}
BENCHMARK (BM_JuceHalfSizeComplexFft)->Arg (256)->Arg (512)->Arg (1024)->Arg (4096);

void BM_JuceRealOnlyFft (benchmark::State& state)
{
    const int size = (int) state.range (0);
    juce::dsp::FFT fft ((int) std::log2 (size));
    std::vector<float> data ((size_t) size * 2);
    measureFrames (state, size, [&] (const std::vector<float>& frame, std::vector<float>& power) {
        std::copy (frame.begin(), frame.end(), data.begin());
        fft.performRealOnlyForwardTransform (data.data(), true);
        for (int k = 1; k < size / 2; ++k)
            power[(size_t) k] = data[(size_t) (2 * k)] * data[(size_t) (2 * k)] + data[(size_t) (2 * k + 1)] * data[(size_t) (2 * k + 1)];
    });
}
BENCHMARK (BM_JuceRealOnlyFft)->Arg (256)->Arg (512)->Arg (1024)->Arg (4096);

void BM_LinearRealFft (benchmark::State& state)
{
    const int size = (int) state.range (0);
    signalsmith::linear::RealFFT<float> fft ((size_t) size);
    std::vector<Complex> spectrum ((size_t) size / 2);
    measureFrames (state, size, [&] (const std::vector<float>& frame, std::vector<float>& power) {
        fft.fft (frame.data(), spectrum.data());
        for (int k = 1; k < size / 2; ++k)
            power[(size_t) k] = std::norm (spectrum[(size_t) k]);
    });
}
BENCHMARK (BM_LinearRealFft)->Arg (256)->Arg (512)->Arg (1024)->Arg (4096);
} // namespace
