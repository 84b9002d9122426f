#include "MidiImport.h"

#include "StoredSampleFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace pliven
{
namespace
{
const char* const sizeLimitMessage = "MIDI limit: 2 MB / 1024 notes.";
const char* const unreadableMessage = "Cannot read Standard MIDI File.";

/** The tick at which each note-on of a track ends, NaN for a note-on that never ends.
    A note-on ends at the next note-off of its note and channel, or at the next note-on of
    them, whichever comes first (the pairing JUCE's reader makes). One pass with a pending
    note-on per note and channel, so a hostile file of many open notes costs linear time. */
std::vector<double> noteEndTicks (const juce::MidiMessageSequence& track)
{
    const int count = track.getNumEvents();
    std::vector<double> ends ((size_t) count, std::numeric_limits<double>::quiet_NaN());
    std::vector<int> pending (16 * 256, -1); // a corrupt file may carry note bytes above 127

    for (int i = 0; i < count; ++i)
    {
        const auto& message = track.getEventPointer (i)->message;
        const bool on = message.isNoteOn();
        if (! on && ! message.isNoteOff())
            continue;

        auto& open = pending[(size_t) ((message.getChannel() - 1) * 256 + (message.getNoteNumber() & 0xff))];
        if (open >= 0)
            ends[(size_t) open] = message.getTimeStamp();
        open = on ? i : -1;
    }
    return ends;
}

template <typename T>
T clampOrLow (T value, T low, T high)
{
    // Written so that a NaN lands on the lower limit.
    if (! (value >= low))
        return low;
    return value > high ? high : value;
}
} // namespace

juce::Result importMidiData (const void* data, size_t size, const juce::String& name, GuideClip& clip)
{
    if (size > (size_t) maxMidiFileBytes)
        return juce::Result::fail (sizeLimitMessage);

    juce::MemoryInputStream stream (data, size, false);
    juce::MidiFile file;
    if (data == nullptr || ! file.readFrom (stream, false))
        return juce::Result::fail (unreadableMessage);

    const int ppq = file.getTimeFormat();
    if (ppq <= 0)
        return juce::Result::fail ("SMPTE MIDI is unsupported; export a PPQ MIDI file.");

    std::vector<GuideNote> notes;
    double lastBeat = 0.0;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto& track = *file.getTrack (t);
        lastBeat = std::max (lastBeat, track.getEndTime() / ppq);
        const auto ends = noteEndTicks (track);

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& message = track.getEventPointer (i)->message;
            if (! message.isNoteOn())
                continue;

            const double endTick = ends[(size_t) i];
            if (std::isnan (endTick))
                return juce::Result::fail ("MIDI has an unmatched note-on; repair it before import.");

            const double beat = message.getTimeStamp() / ppq;
            const double end = endTick / ppq;
            if (! std::isfinite (beat) || ! std::isfinite (end) || beat < 0.0 || ! (end > beat))
                continue;

            if ((int) notes.size() >= maxClipNotes)
                return juce::Result::fail ("MIDI limit: 1024 notes.");

            GuideNote note;
            note.beat = beat;
            note.duration = end - beat;
            // A data byte of a corrupt file can have its top bit set: only the seven data bits count.
            note.velocity = (float) (message.getVelocity() & 0x7f) / 127.0f;
            note.pitch = message.getNoteNumber() & 0x7f;
            note.channel = message.getChannel();
            notes.push_back (note);
            lastBeat = std::max (lastBeat, end);
        }
    }

    if (notes.empty())
        return juce::Result::fail ("MIDI file contains no complete notes.");

    if (lastBeat > maxMidiBeats)
        return juce::Result::fail ("MIDI limit: 1024 bars at 4/4.");

    std::stable_sort (notes.begin(), notes.end(),
                      [] (const GuideNote& a, const GuideNote& b) { return a.beat < b.beat; });

    // Whole bars of four beats; a file ending exactly on a bar line gets no extra bar.
    const double length = std::max (4.0, 4.0 * std::ceil ((lastBeat - 0.000000001) / 4.0));

    clip.notes = std::move (notes);
    clip.length = length;
    clip.name = name;
    return juce::Result::ok();
}

juce::Result importMidiClip (const juce::File& file, GuideClip& clip)
{
    if (file.getSize() > maxMidiFileBytes)
        return juce::Result::fail (sizeLimitMessage);

    // Only a regular file is read: a FIFO or a device would block the message thread.
    juce::MemoryBlock bytes;
    if (! isRegularFile (file) || ! file.loadFileAsData (bytes))
        return juce::Result::fail (unreadableMessage);

    return importMidiData (bytes.getData(), bytes.getSize(), file.getFileNameWithoutExtension(), clip);
}

ClipSnapshot* buildClipSnapshot (const GuideClip& clip)
{
    auto snapshot = std::make_unique<ClipSnapshot>();

    // Not above 0.25 (a NaN included) becomes 0.25; an infinite length stops at the longest clip.
    double length = clip.length > 0.25 ? clip.length : 0.25;
    length = std::min (length, maxMidiBeats);
    snapshot->lengthBeats = length;

    for (const auto& source : clip.notes)
    {
        if (snapshot->noteCount >= maxClipNotes)
            break;

        if (! std::isfinite (source.beat) || ! std::isfinite (source.duration)
            || source.beat < 0.0 || ! (source.duration > 0.0) || ! (source.beat < length))
            continue;

        GuideNote note;
        note.beat = source.beat;
        note.duration = std::min (source.duration, length - source.beat);
        note.pitch = clampOrLow (source.pitch, 0, noPitch);
        note.channel = clampOrLow (source.channel, 1, 16);
        note.velocity = clampOrLow (source.velocity, 0.001f, 1.0f);
        snapshot->notes[(size_t) snapshot->noteCount++] = note;

        auto& on = snapshot->events[(size_t) snapshot->eventCount++];
        on = { note.beat, note.velocity, note.pitch, note.channel, true };
        auto& off = snapshot->events[(size_t) snapshot->eventCount++];
        off = { note.beat + note.duration, 0.0f, note.pitch, note.channel, false };
    }

    // At equal beats a note-off comes first, so a note ending where the next starts is released.
    std::sort (snapshot->events.begin(), snapshot->events.begin() + snapshot->eventCount,
               [] (const ClipEvent& a, const ClipEvent& b)
               {
                   if (a.beat != b.beat)
                       return a.beat < b.beat;
                   return ! a.noteOn && b.noteOn;
               });

    return snapshot.release();
}
} // namespace pliven
