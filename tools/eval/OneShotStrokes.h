#pragma once

// Where the strokes of a recorded drum one-shot lie: where its hit begins, and whether it strikes
// again, for the truth of the evaluation set.

#include <juce_audio_basics/juce_audio_basics.h>

namespace drumeval
{
/** Where a recorded hit begins: the first sample that reaches a tenth of its peak. */
double hitStart (const juce::AudioBuffer<float>& audio, double rate);

/** How long after its start a one-shot strikes again, in milliseconds; 0 when it holds one
    stroke. Some recorded one-shots hold two (a ride struck twice, a hat struck as it closes),
    and the set's truth gives each laid one-shot a single start, so such a one-shot has no exact
    truth: from 45 ms on (two hits closer than that are one onset), the guide hears its second
    stroke as a hit of its own. A stroke is measured above 1 kHz, where a drum's low body does
    not pulse with its cycle, over 5 ms: it stands 9 dB over the quietest of the 30 ms before it,
    within 12 dB of the loudest of the first stroke's first 20 ms, and 6 dB over the loudest of
    that stroke's decay in the 50 ms up to 15 ms before it (from 10 ms on). A clap's later bursts
    and the pulses of a distorted kick rise from short gaps but do not stand over the sound's own
    decay; a hat's pedal closing on its wash long after the stroke stands over what the wash has
    decayed to by then, not over the wash's first loudness. */
double secondStrokeMs (const juce::AudioBuffer<float>& audio, double rate, double start);
} // namespace drumeval
