#include "DetectorLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace detectorleveltest
{
namespace
{
using drumeval::detectorEnvelopePeak;
using drumeval::detectorEnvelopeTrack;

/** A hat-like stroke: white noise struck after `silenceSeconds`, decaying over 30 ms. */
juce::AudioBuffer<float> stroke (float amplitude, double silenceSeconds, double rate)
{
    juce::AudioBuffer<float> audio (2, (int) ((silenceSeconds + 0.3) * rate));
    audio.clear();
    juce::Random noise (3);
    for (int i = (int) (silenceSeconds * rate); i < audio.getNumSamples(); ++i)
    {
        const double seconds = i / rate - silenceSeconds;
        const float x = amplitude * (float) std::exp (-seconds / 0.03) * (2.0f * noise.nextFloat() - 1.0f);
        audio.setSample (0, i, x);
        audio.setSample (1, i, x);
    }
    return audio;
}
} // namespace

// The set lays each one-shot at a gain and scales its measured level by that gain: the reading
// must be the stroke's level, and follow the gain exactly.
TEST (DetectorLevel, ReadsAStrokesLevelAndFollowsItsGain)
{
    const double rate = 48000.0;
    const float loud = detectorEnvelopePeak (stroke (0.1f, 1.5, rate), rate, 1.8);
    const float soft = detectorEnvelopePeak (stroke (0.05f, 1.5, rate), rate, 1.8);
    EXPECT_GT (juce::Decibels::gainToDecibels (loud), -26.0f);
    EXPECT_LT (juce::Decibels::gainToDecibels (loud), -20.0f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (soft / loud), -6.02f, 0.05f);
    EXPECT_EQ (detectorEnvelopePeak (stroke (0.1f, 1.5, rate), rate, 1.4), 0.0f) << "nothing sounds before the stroke";
}

// A missed hit's mix is read from the envelopes at every sample: they are the same envelopes
// the peak reading takes, silent before the stroke and at their highest within it.
TEST (DetectorLevel, TrackFollowsTheEnvelopesThePeakReads)
{
    const double rate = 48000.0;
    const auto audio = stroke (0.1f, 1.5, rate);
    const auto track = detectorEnvelopeTrack (audio, rate);
    ASSERT_EQ ((int) track.size(), audio.getNumSamples());
    const auto strokeStart = track.begin() + (std::ptrdiff_t) (1.5 * rate);
    EXPECT_EQ (*std::max_element (track.begin(), strokeStart), 0.0f);
    EXPECT_EQ (*std::max_element (strokeStart, track.end()), detectorEnvelopePeak (audio, rate, 1.8));
}
} // namespace detectorleveltest
