#pragma once

#include "GuideClip.h"

#include <array>
#include <cstdint>

namespace pliven
{
/** One note-on or note-off of the guide clip, in beats from the clip start. */
struct ClipEvent
{
    double beat = 0.0;
    float velocity = 0.0f;  // note-on velocity, 0 for a note-off
    int32_t pitch = 60;     // 0..127, or 128 for a hit without a pitch
    int32_t channel = 1;    // 1..16
    bool noteOn = false;
};

constexpr int maxClipEvents = 2048;

/** The guide clip as the audio thread reads it: built completely on the heap before it is
    published and never changed afterwards. Events are sorted by beat, a note-off before a
    note-on at the same beat. */
struct ClipSnapshot
{
    std::array<ClipEvent, maxClipEvents> events {};
    std::array<GuideNote, maxClipNotes> notes {};
    int32_t eventCount = 0;
    int32_t noteCount = 0;
    double lengthBeats = 4.0; // at least 0.25
};

/** Builds the immutable snapshot of a clip; the caller owns it and publishes it. */
ClipSnapshot* buildClipSnapshot (const GuideClip& clip);
} // namespace pliven
