#include "DetectorLevel.h"

#include "OnsetDetector.h"

#include <algorithm>
#include <memory>

namespace drumeval
{
float detectorEnvelopePeak (const juce::AudioBuffer<float>& audio, double rate, double untilSeconds)
{
    auto detector = std::make_unique<pliven::OnsetDetector>(); // its rings are too large for the stack
    detector->prepare (rate);
    const int length = std::min (audio.getNumSamples(), (int) (untilSeconds * rate));
    const int channels = audio.getNumChannels();
    constexpr float anySensitivity = 0.6f; // the envelopes do not hang on it
    float peak = 0.0f;
    int64_t onset = 0;
    float strength = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        float mono = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            mono += audio.getSample (ch, i);
        detector->process (mono / (float) std::max (1, channels), i, anySensitivity, onset, strength);
        for (const auto& watch : detector->watches)
            peak = std::max (peak, watch.envelope);
    }
    return peak;
}
} // namespace drumeval
