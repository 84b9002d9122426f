#include "DetectorLevel.h"

#include "OnsetDetector.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace drumeval
{
namespace
{
/** Feeds the audio's first `length` samples to a fresh detector and hands `each` the highest of
    its envelopes after every sample. */
template <typename Each>
void followEnvelopes (const juce::AudioBuffer<float>& audio, double rate, int length, Each&& each)
{
    auto detector = std::make_unique<pliven::OnsetDetector>(); // its rings are too large for the stack
    detector->prepare (rate);
    const int channels = audio.getNumChannels();
    constexpr float anySensitivity = 0.6f; // the envelopes do not hang on it
    int64_t onset = 0;
    float strength = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        float mono = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            mono += audio.getSample (ch, i);
        detector->process (mono / (float) std::max (1, channels), i, anySensitivity, onset, strength);
        float highest = 0.0f;
        for (const auto& watch : detector->watches)
            highest = std::max (highest, watch.envelope);
        each (i, highest);
    }
}
} // namespace

float detectorEnvelopePeak (const juce::AudioBuffer<float>& audio, double rate, double untilSeconds)
{
    float peak = 0.0f;
    followEnvelopes (audio, rate, std::min (audio.getNumSamples(), (int) (untilSeconds * rate)),
                     [&peak] (int, float envelope) { peak = std::max (peak, envelope); });
    return peak;
}

std::vector<float> detectorEnvelopeTrack (const juce::AudioBuffer<float>& audio, double rate)
{
    std::vector<float> track ((size_t) audio.getNumSamples());
    followEnvelopes (audio, rate, audio.getNumSamples(), [&track] (int i, float envelope) { track[(size_t) i] = envelope; });
    return track;
}
} // namespace drumeval
