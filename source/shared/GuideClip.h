#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace pliven
{
/** One note of the guide clip, in beats from the clip start. */
struct GuideNote
{
    double beat = 0.0;
    double duration = 1.0;  // > 0
    float velocity = 0.8f;  // 0..1
    int32_t pitch = 60;     // 0..127, or 128 for a hit without a pitch
    int32_t channel = 1;    // 1..16

    bool operator== (const GuideNote&) const = default;
};

constexpr int noPitch = 128;
constexpr int maxClipNotes = 1024;

/** Notes imported from a MIDI file or the hits of a dropped guide audio clip; loops with period length. */
struct GuideClip
{
    std::vector<GuideNote> notes;
    double length = 4.0; // beats, 0.25..4096
    juce::String name;

    bool operator== (const GuideClip&) const = default;
};
} // namespace pliven
