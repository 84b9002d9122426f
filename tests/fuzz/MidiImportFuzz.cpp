// Any bytes as a dropped MIDI file: the import either fails with a message and leaves the clip
// alone, or gives a clip within its limits, whose snapshot is ordered and within the clip.

#include "FuzzSeeds.h"
#include "MidiImport.h"
#include "SmfBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// Prints the failed condition with this file's name and the caller's line, then aborts, so
// libFuzzer records the current input as a crash.
void fail (const char* condition, int line)
{
    std::fprintf (stderr, "%s:%d: %s does not hold\n", __FILE__, line, condition);
    std::abort();
}

// Stringises the condition and takes the line where check is written, not where fail is defined.
#define check(condition) ((condition) ? (void) 0 : fail (#condition, __LINE__))
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The clip starts with one note and a name, so a failed import that still touched it shows up
    // when it is compared with the copy taken next.
    pliven::GuideClip clip;
    clip.notes.push_back ({ 1.0, 1.0, 0.5f, 40, 2 });
    clip.name = "before";
    const auto original = clip;

    const auto result = pliven::importMidiData (data, size, "fuzz", clip);
    // A failed import must leave the clip equal to its copy and must give a non-empty message.
    if (result.failed())
    {
        check (clip == original);
        check (result.getErrorMessage().isNotEmpty());
        return 0;
    }

    check (! clip.notes.empty() && (int) clip.notes.size() <= pliven::maxClipNotes);
    // The length must be a whole multiple of 4 beats, at least 4: for example, 8.0 passes and 6.0
    // fails.
    check (clip.length >= 4.0 && clip.length <= pliven::maxMidiBeats && std::fmod (clip.length, 4.0) == 0.0);
    for (size_t i = 0; i < clip.notes.size(); ++i)
    {
        const auto& note = clip.notes[i];
        check (note.beat >= 0.0 && note.duration > 0.0 && note.beat + note.duration <= clip.length);
        check (note.pitch >= 0 && note.pitch <= 127 && note.channel >= 1 && note.channel <= 16);
        // The beats may repeat but must never go down, so two notes on the same beat are allowed.
        check (i == 0 || clip.notes[i - 1].beat <= note.beat);
    }

    // The snapshot is held by a unique_ptr and is deleted when the function returns.
    const std::unique_ptr<pliven::ClipSnapshot> snapshot (pliven::buildClipSnapshot (clip));
    // Every note must give exactly two events.
    check (snapshot->eventCount == 2 * snapshot->noteCount);
    for (int i = 0; i < snapshot->eventCount; ++i)
    {
        const auto& event = snapshot->events[(size_t) i];
        check (event.beat >= 0.0 && event.beat <= snapshot->lengthBeats);
        check (i == 0 || snapshot->events[(size_t) i - 1].beat <= event.beat);
    }
    return 0;
}

PLIVEN_FUZZ_SEEDS (midiSeeds)
{
    smf::Track drums, bass;
    // Sixteen notes 24 ticks apart, alternating between 36 and 38, with the last argument falling
    // from 100 to 85.
    for (uint32_t i = 0; i < 16; ++i)
        drums.note (i * 24, 12, 10, i % 2 == 0 ? 36 : 38, 100 - (int) i);
    drums.event (400, { 0xb0, 7, 100 }).event (410, { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }).end (480);
    // Pitch 40 is started twice but stopped once, which makes two bass notes.
    bass.noteOn (0, 1, 40, 90).noteOn (48, 1, 40, 90).noteOff (96, 1, 40).event (100, { 0xf0, 0x03, 0x01, 0x02, 0xf7 }).end (96 * 5);
    seeds.push_back (smf::file ({ drums, bass }, 96));
    {
        pliven::GuideClip clip;
        const auto& seed = seeds.back();
        // Aborts while the seeds are made if the first seed does not import as 16 drum notes plus
        // 2 bass notes.
        if (pliven::importMidiData (seed.data(), seed.size(), "seed", clip).failed() || clip.notes.size() != 18)
            fail ("the first seed imports 18 notes", __LINE__);
    }

    smf::Track running; // running status and velocity-0 note-offs
    // The track bytes are set directly instead of through the builder calls.
    running.data = { 0x00, 0x90, 60, 100, 0x30, 60, 0, 0x00, 62, 90, 0x30, 62, 0, 0x00, 0xff, 0x2f, 0x00 };
    seeds.push_back (smf::file ({ running }, 480));

    smf::Track open;
    // A note that is started and never stopped before the track ends.
    open.noteOn (0, 3, 64, 100).end (10);
    seeds.push_back (smf::file ({ open }, 96));
    // The drum track again, under a different division value.
    seeds.push_back (smf::file ({ drums }, 0xE728));

    auto lying = smf::file ({ drums }, 96); // its track chunk claims about 2 GB
    lying[18] = 0x7f;
    seeds.push_back (lying);
}
