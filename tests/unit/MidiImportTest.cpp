/*
 * Exercises pliven::importMidiClip, which reads a Standard MIDI File into a GuideClip, and
 * pliven::buildClipSnapshot, which turns a clip into a bounded list of notes and note events. Each
 * import writes generated bytes to a temporary file and imports into a marker clip. That lets
 * failing cases check both the exact error message and that the clip was left as it was. Tests pin
 * the size, note and bar limits at their boundaries, how notes are matched, sorted and scaled, how
 * the clip length is rounded to whole 4/4 bars, and how the snapshot cuts, drops, clamps and
 * orders notes.
 */
#include "MidiImport.h"
#include "SmfBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace midiimporttest
{

namespace
{
// Ticks per quarter note for every generated file, so one beat is 96 ticks and a sixteenth is 24.
constexpr uint16_t ppq = 96;

/** A clip that every failed import must leave exactly as it was. */
pliven::GuideClip markerClip()
{
    pliven::GuideClip clip;
    // The marker carries a note, a length and a name, so a failed import that changed any field
    // would no longer compare equal.
    clip.notes.push_back ({ 1.5, 0.5, 0.3f, 42, 3 });
    clip.length = 12.0;
    clip.name = "before";
    return clip;
}

struct ImportResult
{
    juce::Result result;
    pliven::GuideClip clip;
};

ImportResult importBytes (const smf::Bytes& bytes)
{
    const juce::TemporaryFile temp (".mid");
    // Bytes go through a real file because importMidiClip reads from a path. The TemporaryFile
    // removes it when the function returns.
    temp.getFile().replaceWithData (bytes.data(), bytes.size());
    auto clip = markerClip();
    auto result = pliven::importMidiClip (temp.getFile(), clip);
    // The clip is returned even on failure, so callers can compare it with a fresh markerClip().
    return { result, clip };
}

// Writes count notes on channel 1, key 60, spaced a sixteenth apart and each half a spacing long.
smf::Bytes notesFile (int count, uint32_t spacing = ppq / 4)
{
    smf::Track track;
    for (int i = 0; i < count; ++i)
        track.note ((uint32_t) i * spacing, spacing / 2, 1, 60);
    track.end (track.lastTick);
    return smf::file ({ track }, ppq);
}

/** A valid one-note file padded with a skipped chunk to exactly the given size. */
smf::Bytes paddedFile (size_t totalSize)
{
    smf::Track track;
    track.note (0, ppq, 1, 60).end (ppq);
    // The bare file is built first only to measure it; its size sets how much padding is needed.
    const auto bare = smf::file ({ track }, ppq, {}, 1);
    // The 8 subtracted is the chunk's own header, a four-byte ID plus a four-byte length, so the
    // whole file comes out at exactly totalSize bytes.
    return smf::file ({ track }, ppq, smf::junkChunk ((uint32_t) (totalSize - bare.size() - 8)), 1);
}
} // namespace

TEST (MidiImport, FailuresReportTheirMessageAndLeaveTheClip)
{
    smf::Track unmatched;
    unmatched.note (0, ppq, 1, 60).noteOn (ppq * 2, 1, 64, 100).end (ppq * 3);

    smf::Track silent;
    // A note-on with velocity 0 acts as a note-off in MIDI, so this track ends a note that never
    // started and holds no complete note.
    silent.noteOn (0, 1, 60, 0).noteOff (ppq, 1, 60).end (ppq);

    smf::Track lateEnd;
    // An end at 5000 beats spans 1250 bars of 4/4, over the 1024-bar limit.
    lateEnd.note (0, ppq, 1, 60).end (ppq * 5000);

    smf::Track plain;
    plain.note (0, ppq, 1, 60).end (ppq);

    auto badHeader = smf::file ({ plain }, ppq);
    // Overwrites a byte of the header chunk's four-byte ID so the reader no longer recognises the
    // file.
    badHeader[3] = 'x';
    auto truncated = smf::file ({ plain }, ppq);
    // Cutting the last three bytes leaves the track chunk shorter than its declared length.
    truncated.resize (truncated.size() - 3);

    struct Case { const char* what; smf::Bytes bytes; const char* message; };
    // 0x200001 is one byte over 2 MiB. A time division of 0xE728 has its top bit set, which the
    // SMF format reads as SMPTE timing rather than ticks per quarter note.
    const Case cases[] = {
        { "one byte over 2 MiB", paddedFile (0x200001), "MIDI limit: 2 MB / 1024 notes." },
        { "1025 notes", notesFile (1025), "MIDI limit: 1024 notes." },
        { "unmatched note-on", smf::file ({ unmatched }, ppq), "MIDI has an unmatched note-on; repair it before import." },
        { "only velocity-0 note-ons", smf::file ({ silent }, ppq), "MIDI file contains no complete notes." },
        { "last event at beat 5000", smf::file ({ lateEnd }, ppq), "MIDI limit: 1024 bars at 4/4." },
        { "SMPTE timing", smf::file ({ plain }, 0xE728), "SMPTE MIDI is unsupported; export a PPQ MIDI file." },
        { "corrupt header", badHeader, "Cannot read Standard MIDI File." },
        { "truncated track", truncated, "Cannot read Standard MIDI File." },
        { "empty file", {}, "Cannot read Standard MIDI File." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto [result, clip] = importBytes (c.bytes);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.message);
        // Every failure, including an unreadable file, must leave the clip field for field as it
        // was before the call.
        EXPECT_EQ (clip, markerClip());
    }
}

TEST (MidiImport, MissingFileCannotBeRead)
{
    auto clip = markerClip();
    const auto result = pliven::importMidiClip (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                    .getChildFile ("no such file.mid"), clip);
    EXPECT_EQ (result.getErrorMessage(), "Cannot read Standard MIDI File.");
    EXPECT_EQ (clip, markerClip());
}

TEST (MidiImport, ExactlyTwoMebibytesIsRead)
{
    // 0x200000 is exactly 2 MiB, the largest size that is still accepted.
    const auto bytes = paddedFile (0x200000);
    ASSERT_EQ (bytes.size(), 0x200000u);
    const auto [result, clip] = importBytes (bytes);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (clip.notes.size(), 1u);
}

TEST (MidiImport, NoteCountLimit)
{
    {
        const auto [result, clip] = importBytes (notesFile (1024));
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (clip.notes.size(), 1024u);
    }
    {
        // A note-on cut off at once by a second one on the same key has no length: it is
        // skipped and does not count towards the limit.
        auto bytes = notesFile (1024);
        smf::Track extra;
        // The two note-ons on key 70 at tick 0 give a first note of zero length, which is skipped,
        // and a second that lasts one beat. With the 1023 notes on the other track that makes
        // exactly 1024.
        extra.noteOn (0, 2, 70, 90).noteOn (0, 2, 70, 90).noteOff (ppq, 2, 70).end (ppq);
        smf::Track many;
        for (int i = 0; i < 1023; ++i)
            many.note ((uint32_t) i * 24, 12, 1, 60);
        many.end (many.lastTick);
        const auto [result, clip] = importBytes (smf::file ({ many, extra }, ppq));
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (clip.notes.size(), 1024u);
    }
}

TEST (MidiImport, ClipLengthIsRoundedUpToWholeBars)
{
    struct Case { uint32_t endTick; double length; };
    // Lengths round up to whole 4-beat bars. A note ending at beat 8 gives 8, at 8.5 gives 12, and
    // at 1 or 0.5 gives 4.
    for (const auto c : { Case { ppq * 8, 8.0 }, Case { ppq * 17 / 2, 12.0 }, Case { ppq, 4.0 }, Case { ppq / 2, 4.0 } })
    {
        smf::Track track;
        track.note (0, c.endTick, 1, 60).end (c.endTick);
        const auto [result, clip] = importBytes (smf::file ({ track }, ppq));
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_DOUBLE_EQ (clip.length, c.length) << "note ending at tick " << c.endTick;
    }
}

TEST (MidiImport, NotesKeepTheirFields)
{
    smf::Track first, second;
    // Fields are ticks over ppq for beat and length, velocity over 127, and the channel and key as
    // written.
    first.note (ppq * 2, ppq / 2, 10, 36, 127).note (ppq * 3, ppq, 1, 62, 64).end (ppq * 4);
    second.note (ppq / 4, ppq / 4, 16, 127, 1).note (ppq * 2, ppq, 3, 50, 100).end (ppq * 4);

    const juce::TemporaryFile temp ("Groove.mid");
    const auto bytes = smf::file ({ first, second }, ppq);
    temp.getFile().replaceWithData (bytes.data(), bytes.size());
    pliven::GuideClip clip;
    ASSERT_TRUE (pliven::importMidiClip (temp.getFile(), clip).wasOk());

    // The clip is named after the file without its extension.
    EXPECT_EQ (clip.name, temp.getFile().getFileNameWithoutExtension());
    ASSERT_EQ (clip.notes.size(), 4u);
    // Sorted by beat; the two notes on beat 2 keep their track order.
    const pliven::GuideNote expected[] = {
        { 0.25, 0.25, 1.0f / 127.0f, 127, 16 },
        { 2.0, 0.5, 1.0f, 36, 10 },
        { 2.0, 1.0, 100.0f / 127.0f, 50, 3 },
        { 3.0, 1.0, 64.0f / 127.0f, 62, 1 },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ (clip.notes[i].beat, expected[i].beat) << i;
        EXPECT_DOUBLE_EQ (clip.notes[i].duration, expected[i].duration) << i;
        EXPECT_FLOAT_EQ (clip.notes[i].velocity, expected[i].velocity) << i;
        EXPECT_EQ (clip.notes[i].pitch, expected[i].pitch) << i;
        EXPECT_EQ (clip.notes[i].channel, expected[i].channel) << i;
    }
    EXPECT_DOUBLE_EQ (clip.length, 4.0);
}

TEST (MidiImport, OverlappingNotesOnOneKeyEndAtTheNextNoteOn)
{
    smf::Track track;
    // The second note-on at one beat ends the first note there, and the note-off at beat 3 ends
    // the second, giving lengths 1 and 2.
    track.noteOn (0, 1, 60, 100).noteOn (ppq, 1, 60, 100).noteOff (ppq * 3, 1, 60).end (ppq * 3);
    const auto [result, clip] = importBytes (smf::file ({ track }, ppq));
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (clip.notes.size(), 2u);
    EXPECT_DOUBLE_EQ (clip.notes[0].duration, 1.0);
    EXPECT_DOUBLE_EQ (clip.notes[1].beat, 1.0);
    EXPECT_DOUBLE_EQ (clip.notes[1].duration, 2.0);
}

TEST (MidiImport, AnUnmatchedNoteOnFailsEvenAfterTheLimit)
{
    // The scan stops at whichever fault it meets first.
    smf::Track track;
    track.noteOn (0, 1, 40, 100);
    for (int i = 0; i < 1100; ++i)
        track.note ((uint32_t) i * 8 + 1, 4, 1, 60);
    track.end (track.lastTick);
    const auto [result, clip] = importBytes (smf::file ({ track }, ppq));
    EXPECT_EQ (result.getErrorMessage(), "MIDI has an unmatched note-on; repair it before import.");
}

TEST (ClipSnapshot, NotesAreCutAtTheClipEndAndOrdered)
{
    pliven::GuideClip clip;
    clip.length = 4.0;
    clip.notes = {
        { 3.0, 2.0, 0.5f, 60, 1 },      // ends at the clip end
        { 4.0, 1.0, 0.5f, 61, 1 },      // starts at the clip end: left out
        { 0.0, 2.0, 0.7f, 62, 2 },      // ends at 2 ...
        { 2.0, 1.0, 0.9f, 63, 2 },      // ... where this one starts: the note-off comes first
        { -1.0, 1.0, 0.5f, 64, 1 },     // negative beat
        { 1.0, 0.0, 0.5f, 65, 1 },      // no length
        { std::nan (""), 1.0, 0.5f, 66, 1 },
        { 1.0, std::numeric_limits<double>::infinity(), 0.5f, 67, 1 },
        { 1.0, 0.5, 7.0f, 300, 40 },    // clamped fields
    };

    // Of the nine notes, only 60, 62, 63 and the clamped one survive. notes[] keeps their input
    // order, which puts the clamped note at index 3 and the note cut to one beat at index 0.
    const std::unique_ptr<pliven::ClipSnapshot> snapshot (pliven::buildClipSnapshot (clip));
    EXPECT_DOUBLE_EQ (snapshot->lengthBeats, 4.0);
    ASSERT_EQ (snapshot->noteCount, 4);
    ASSERT_EQ (snapshot->eventCount, 8);
    EXPECT_DOUBLE_EQ (snapshot->notes[0].duration, 1.0);
    EXPECT_EQ (snapshot->notes[3].pitch, 128);
    EXPECT_EQ (snapshot->notes[3].channel, 16);
    EXPECT_FLOAT_EQ (snapshot->notes[3].velocity, 1.0f);

    struct Event { double beat; bool on; int pitch; };
    // Events are sorted by beat, and at an equal beat a note-off comes before a note-on, as with
    // 62 and 63 at beat 2.
    const Event expected[] = { { 0.0, true, 62 }, { 1.0, true, 128 }, { 1.5, false, 128 }, { 2.0, false, 62 },
                               { 2.0, true, 63 }, { 3.0, false, 63 }, { 3.0, true, 60 }, { 4.0, false, 60 } };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_DOUBLE_EQ (snapshot->events[(size_t) i].beat, expected[i].beat) << i;
        EXPECT_EQ (snapshot->events[(size_t) i].noteOn, expected[i].on) << i;
        EXPECT_EQ (snapshot->events[(size_t) i].pitch, expected[i].pitch) << i;
    }
}

TEST (ClipSnapshot, LengthAndCountLimits)
{
    pliven::GuideClip empty;
    empty.length = 8.0;
    std::unique_ptr<pliven::ClipSnapshot> snapshot (pliven::buildClipSnapshot (empty));
    // A clip with no notes gives no events but keeps its valid length.
    EXPECT_EQ (snapshot->eventCount, 0);
    EXPECT_DOUBLE_EQ (snapshot->lengthBeats, 8.0);

    // A length of 0.1, zero, a negative or NaN is raised to the 0.25-beat minimum.
    for (const double bad : { 0.1, 0.0, -3.0, std::nan ("") })
    {
        pliven::GuideClip clip;
        clip.length = bad;
        snapshot.reset (pliven::buildClipSnapshot (clip));
        EXPECT_DOUBLE_EQ (snapshot->lengthBeats, 0.25) << bad;
    }

    pliven::GuideClip crowded;
    crowded.length = 4096.0;
    // These 1500 notes, half a beat apart, are cut to the first 1024. That makes 2048 events, and
    // the last kept note starts at 1023 × 0.5 = 511.5.
    for (int i = 0; i < 1500; ++i)
        crowded.notes.push_back ({ i * 0.5, 0.25, 0.8f, 60, 1 });
    snapshot.reset (pliven::buildClipSnapshot (crowded));
    EXPECT_EQ (snapshot->noteCount, 1024);
    EXPECT_EQ (snapshot->eventCount, 2048);
    EXPECT_DOUBLE_EQ (snapshot->notes[1023].beat, 511.5);
}

TEST (MidiImport, DataBytesWithTheTopBitSetKeepTheirSevenBits)
{
    smf::Track track;
    // Status 0x9f is a note-on and 0x8f a note-off on the 16th channel. Masking each data byte to
    // seven bits turns 0xfe into key 126 and 0xff into velocity 127, which gives 1.0.
    track.event (0, { 0x9f, 0xfe, 0xff }).event (96, { 0x8f, 0xfe, 0x40 }).end (96);
    const auto [result, clip] = importBytes (smf::file ({ track }, ppq));
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (clip.notes.size(), 1u);
    EXPECT_EQ (clip.notes[0].pitch, 126);
    EXPECT_EQ (clip.notes[0].channel, 16);
    EXPECT_FLOAT_EQ (clip.notes[0].velocity, 1.0f);
}

} // namespace midiimporttest
