#pragma once

// How loud a one-shot stands to the guide's hit detector on its own: the hits of the set whose
// own sound never lifts any of the detector's envelopes over its absolute floor can only be found
// when other sound lifts them, so the report counts them apart.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace drumeval
{
/** The highest any of the hit detector's envelopes (the whole signal, the mids, the highs) rises
    on the audio alone, fed as the guide feeds it (the two channels' mean) from silence, from its
    first sample up to `untilSeconds`. */
float detectorEnvelopePeak (const juce::AudioBuffer<float>& audio, double rate, double untilSeconds);

/** The highest of the detector's envelopes at every sample of the audio, fed as the guide feeds
    it: how far a missed hit's mix stood over the floor, and how much it rose there. */
std::vector<float> detectorEnvelopeTrack (const juce::AudioBuffer<float>& audio, double rate);
} // namespace drumeval
