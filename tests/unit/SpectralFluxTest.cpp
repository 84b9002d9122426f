#include "OnsetDetector.h"
#include "SpectralFlux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace spectralfluxtest
{

using pliven::OnsetDetector;
using pliven::SpectralFlux;

namespace
{
/** White noise, the same on every platform. */
struct Noise
{
    uint32_t state = 0x2468aceu;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((state >> 8) * (1.0 / 8388608.0)) - 1.0f;
    }
};

/** The highest flux of any frame completed within [from, to) of the signal. */
float highestFlux (SpectralFlux& flux, const std::vector<float>& signal, size_t from, size_t to, float floor)
{
    float highest = 0.0f;
    for (size_t i = 0; i < signal.size(); ++i)
        if (flux.push (signal[i], floor) && i >= from && i < to)
            highest = std::max (highest, flux.flux());
    return highest;
}
} // namespace

TEST (SpectralFlux, AFrameIsAboutFiveMillisecondsAtAnyRate)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 0.0, -1.0 })
    {
        SpectralFlux flux;
        flux.prepare (rate);
        const double seconds = (double) flux.frameSize() / (rate > 0.0 ? rate : 48000.0);
        EXPECT_GE (seconds, 0.005) << rate;
        EXPECT_LT (seconds, 0.011) << rate;
        EXPECT_EQ (flux.hopSize() * 4, flux.frameSize()) << rate;
    }
}

TEST (SpectralFlux, NewNoiseRisesWhileSteadyDecayingOrFloorLevelSoundDoesNot)
{
    constexpr double rate = 48000.0;
    const auto n = (size_t) rate;
    struct Case { const char* name; float level; float floor; bool rises; };
    for (const auto c : { Case { "noise from silence", 0.3f, 1.0e-4f, true },
                          Case { "noise below the floor", 0.001f, 1.0e-2f, false } })
    {
        std::vector<float> signal (n, 0.0f);
        Noise noise;
        for (size_t i = n / 2; i < n; ++i)
            signal[i] = c.level * noise.next();
        SpectralFlux flux;
        flux.prepare (rate);
        const float rise = highestFlux (flux, signal, n / 2, n / 2 + 960, c.floor);
        if (c.rises)
            EXPECT_GT (rise, 20.0f) << c.name;
        else
            EXPECT_EQ (rise, 0.0f) << c.name;
    }

    // Noise that decays or stays steady shows a few decibels of rise in single frames (each
    // bin's trough is a chance low), never as much as the detector asks at its default
    // sensitivity over that noise's own background.
    for (const float decay : { 0.0f, 10.0f, 40.0f })
    {
        std::vector<float> signal (n, 0.0f);
        Noise noise;
        for (size_t i = 0; i < n; ++i)
            signal[i] = 0.3f * std::exp (-decay * (float) i / (float) rate) * noise.next();
        SpectralFlux flux;
        flux.prepare (rate);
        float margin = -100.0f;
        for (size_t i = 0; i < n; ++i)
            if (flux.push (signal[i], 1.0e-4f) && i > n / 20)
                margin = std::max (margin, flux.flux() - OnsetDetector::fluxThreshold (0.4f, flux.background()));
        EXPECT_LT (margin, -0.3f) << "decay " << decay;
    }
}

TEST (SpectralFlux, ASineReadsItsOwnLevelInItsBinAndHalfOfItInEachNeighbour)
{
    // A sine centred on a bin, struck out of silence: once a whole frame holds it, its bin
    // reads its amplitude and each neighbour half of it (the Hann window's main lobe); every
    // other bin stays under the floor. Watching bins 10 to 29, with the split after bin 15,
    // the flux is the three bins' rise over the floor spread over twenty bins, and the lower
    // flux is that rise over six bins when the sine lies below the split, none when above.
    // A transform that scales, mirrors or misplaces a bin moves these figures by decibels.
    constexpr float amplitude = 0.5f, floor = 1.0e-3f;
    const float ownRise = 20.0f * std::log10 (amplitude / floor), neighbourRise = ownRise - 20.0f * std::log10 (2.0f);
    const float threeBins = ownRise + 2.0f * neighbourRise;
    struct Case { double rate; double frameSeconds; int bin; };
    for (const auto c : { Case { 44100.0, 0.005, 12 }, Case { 48000.0, 0.005, 24 }, Case { 48000.0, 0.010, 12 },
                          Case { 96000.0, 0.005, 24 }, Case { 96000.0, 0.010, 12 } })
    {
        SpectralFlux flux;
        flux.prepare (c.rate, 2000.0, 16000.0, c.frameSeconds);
        const int size = flux.frameSize();
        const double binHz = c.rate / size;
        flux.prepare (c.rate, 9.5 * binHz, 29.5 * binHz, c.frameSeconds, 15.5 * binHz);

        // The sine starts on a frame's first sample; the frame that ends `size` samples later
        // holds it whole.
        const int start = 8 * flux.hopSize();
        float measured = -1.0f, measuredLower = -1.0f;
        for (int i = 0; i < start + size; ++i)
        {
            const double phase = 6.283185307179586 * c.bin * (i - start) / size;
            if (flux.push (i < start ? 0.0f : amplitude * (float) std::sin (phase), floor) && i == start + size - 1)
            {
                measured = flux.flux();
                measuredLower = flux.lowerFlux();
            }
        }
        EXPECT_NEAR (measured, threeBins / 20.0f, 0.01f) << c.rate << " Hz, frame " << size;
        EXPECT_NEAR (measuredLower, c.bin < 16 ? threeBins / 6.0f : 0.0f, 0.01f) << c.rate << " Hz, frame " << size;
    }
}

TEST (SpectralFlux, AnUnpreparedSilentOrResetWatcherHasNoFlux)
{
    {
        SpectralFlux unprepared;
        std::vector<float> loud (2048, 0.9f);
        EXPECT_EQ (highestFlux (unprepared, loud, 0, loud.size(), 1.0e-4f), 0.0f);
    }

    SpectralFlux flux;
    flux.prepare (44100.0);
    std::vector<float> signal (4410, 0.0f);
    Noise noise;
    for (auto& v : signal)
        v = 0.5f * noise.next();
    highestFlux (flux, signal, 0, signal.size(), 1.0e-4f);
    flux.reset();
    EXPECT_EQ (flux.flux(), 0.0f);
    std::fill (signal.begin(), signal.end(), 0.0f);
    EXPECT_EQ (highestFlux (flux, signal, 0, signal.size(), 1.0e-4f), 0.0f);
}

} // namespace spectralfluxtest
