/*
 * Checks each output channel in two passes: the first `latency` samples must be exactly zero, then
 * each later sample must equal the input sample `latency` earlier, and the first mismatch is
 * returned as text. Output channels past the input's count read its last channel, so with stereo
 * input, output channel 2 is compared with input channel 1.
 */
#include "DelayedCopy.h"

namespace pliventest
{
juce::String firstDifferenceFromDelayedCopy (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int latency)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        const int from = std::min (c, in.getNumChannels() - 1);
        for (int i = 0; i < std::min (latency, out.getNumSamples()); ++i)
            if (out.getSample (c, i) != 0.0f)
                return "channel " + juce::String (c) + " sample " + juce::String (i) + " is "
                       + juce::String (out.getSample (c, i)) + " inside the latency";
        for (int i = 0; i < in.getNumSamples() && i + latency < out.getNumSamples(); ++i)
            if (out.getSample (c, i + latency) != in.getSample (from, i))
                return "channel " + juce::String (c) + " output sample " + juce::String (i + latency) + " is "
                       + juce::String (out.getSample (c, i + latency)) + ", input sample " + juce::String (i)
                       + " was " + juce::String (in.getSample (from, i));
    }
    return {};
}
} // namespace pliventest
