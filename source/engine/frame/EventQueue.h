#pragma once

#include "EngineRecords.h"
#include "GuideVoice.h"

#include <array>
#include <cstdint>

namespace pliven
{
/** One timed action of the engine: a guide voice start, a layer note-on or note-off, a FILL
    segment change or a fade of everything. Times are input-clock times; the action is carried
    out when the delayed output reaches them. */
struct ScheduledEvent
{
    int64_t time = 0;
    uint8_t kind = 0;         // see EventKind
    uint8_t layer = 0;        // layer slot of note-on and note-off
    int8_t stepPitch = 0;     // pitch offset of the step that fired
    int32_t noteId = -1;
    int32_t note = -1;        // MIDI note of the guide note
    float velocity = 1.0f;

    GuideReplay replay;       // a guide voice to start

    // FILL segment
    uint8_t fillOp = 0;
    float fillA = 0.0f, fillB = 0.0f;
    int64_t segmentLength = 0;
    int64_t segmentId = 0;
    float amount = 1.0f;
    double samplesPerBeat = 24000.0;
    double samplesPerBar = 96000.0;
};

enum EventKind : uint8_t
{
    eventGuideVoice = 0,
    eventNoteOn = 1,
    eventNoteOff = 2,
    eventNoteOffAll = 3,
    eventFillSegment = 4,
    eventFadeAll = 5
};

/** A fixed list kept sorted by a time field. Insertion goes from the back, so an entry lands
    after every entry with an equal or earlier time; when the list is full the new entry is
    dropped. Removal takes the front. */
template <typename T, int Capacity, int64_t T::*Time>
struct TimeSortedList
{
    std::array<T, (size_t) Capacity> entries {};
    int32_t count = 0;

    bool push (const T& entry) noexcept
    {
        if (count >= Capacity)
            return false;
        int i = count;
        while (i > 0 && entries[(size_t) i - 1].*Time > entry.*Time)
        {
            entries[(size_t) i] = entries[(size_t) i - 1];
            --i;
        }
        entries[(size_t) i] = entry;
        ++count;
        return true;
    }

    bool empty() const noexcept { return count == 0; }
    bool full() const noexcept { return count >= Capacity; }
    const T& front() const noexcept { return entries[0]; }

    T popFront() noexcept
    {
        const T first = entries[0];
        for (int i = 1; i < count; ++i)
            entries[(size_t) i - 1] = entries[(size_t) i];
        --count;
        return first;
    }

    void clear() noexcept { count = 0; }
};

constexpr int maxScheduledEvents = 768;
constexpr int maxDelayedSteps = 64;

using EventQueue = TimeSortedList<ScheduledEvent, maxScheduledEvents, &ScheduledEvent::time>;
using DelayedStepList = TimeSortedList<DelayedStep, maxDelayedSteps, &DelayedStep::dueTime>;
} // namespace pliven
