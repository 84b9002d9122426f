/*
 * Checks drumeval::secondStrokeMs on synthetic one-shots. Each case lays bursts of decaying white
 * noise into a mono buffer and finds the hit's start with drumeval::hitStart. It then expects a
 * second stroke within 5 ms of the case's time, or exactly 0 where the case has one stroke. Every
 * case runs at 44.1, 48 and 96 kHz.
 */
#include "OneShotStrokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace oneshotstrokestest
{
namespace
{
/** A burst of white noise, struck at `atMs` and decaying with a time constant of `decayMs`. */
struct Burst
{
    double atMs, amplitude, decayMs;
};

juce::AudioBuffer<float> oneShot (std::initializer_list<Burst> bursts, double rate)
{
    // The buffer is 0.4 s long; each burst runs on to its end, so later bursts sum over the tails
    // of earlier ones.
    juce::AudioBuffer<float> audio (1, (int) (0.4 * rate));
    audio.clear();
    // A fixed seed gives the same noise on every run; one generator serves all bursts, so
    // overlapping bursts never share noise.
    juce::Random noise (7);
    for (const auto& burst : bursts)
        for (int i = (int) (burst.atMs * 0.001 * rate); i < audio.getNumSamples(); ++i)
        {
            // The start index is truncated, so this can dip just below zero: 45 ms at 44.1 kHz
            // starts at sample 1984, about 44.989 ms.
            const double ms = i * 1000.0 / rate - burst.atMs;
            // This is peak amplitude times the decay times uniform noise in [-1, 1).
            audio.addSample (0, i, (float) (burst.amplitude * std::exp (-ms / burst.decayMs)) * (2.0f * noise.nextFloat() - 1.0f));
        }
    return audio;
}
} // namespace

TEST (OneShotStrokes, ASecondStrokeOverTheFirstOnesDecayIsFoundButAClapsBurstsAndAPulsingTailAreNot)
{
    struct Case
    {
        const char* what;
        std::initializer_list<Burst> bursts;
        double secondStrokeMs; // 0: one stroke
    };
    const Case cases[] {
        { "one stroke", { { 0.0, 1.0, 30.0 } }, 0.0 },
        { "a ride struck again 70 ms later", { { 0.0, 1.0, 8.0 }, { 70.0, 0.7, 40.0 } }, 70.0 },
        { "a hat struck softly, then hard 60 ms later", { { 0.0, 0.25, 200.0 }, { 60.0, 1.0, 20.0 } }, 60.0 },
        { "an open hat's wash, closed by its pedal 340 ms later", { { 0.0, 1.0, 100.0 }, { 340.0, 0.6, 10.0 } }, 340.0 },
        { "a clap's bursts, its loudest 45 ms in", { { 0.0, 0.5, 4.0 }, { 20.0, 0.8, 4.0 }, { 45.0, 1.0, 25.0 } }, 0.0 },
        { "a tail that pulses every 10 ms",
          { { 0.0, 1.0, 60.0 }, { 50.0, 0.4, 2.0 }, { 60.0, 0.4, 2.0 }, { 70.0, 0.35, 2.0 }, { 80.0, 0.3, 2.0 } },
          0.0 },
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            const auto audio = oneShot (c.bursts, rate);
            // The search for a second stroke starts from where hitStart places the first.
            const double found = drumeval::secondStrokeMs (audio, rate, drumeval::hitStart (audio, rate));
            // Cases with a second stroke may be read up to 5 ms off; the rest must give exactly 0.
            if (c.secondStrokeMs == 0.0)
                EXPECT_EQ (found, 0.0) << c.what << " at " << rate;
            else
                EXPECT_NEAR (found, c.secondStrokeMs, 5.0) << c.what << " at " << rate;
        }
}
} // namespace oneshotstrokestest
