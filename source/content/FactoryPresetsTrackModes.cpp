/*
 * Appends the last three runs: nine TRACK FOLLOWS entries through a TrackFollowsContext,
 * twenty-four ROLL entries split over three categories, and thirty FILL plus six VARIATION
 * entries. Each TRACK FOLLOWS entry carries one layer built on soundClickPerc. ROLL entries are
 * filled in directly as FactoryPreset values, with roll parameters and a category picked by style.
 * FILL and VARIATION entries pass a parameter list and a fill program to addFillPreset.
 * buildFactoryPresets calls these runs after the built-in and self-layer ones, so their entries
 * take indices 120 to 188.
 */
#include "BuiltinSounds.h"
#include "FactoryPresetTables.h"

namespace pliven
{
// Nine entries, indices 120 to 128, all appended through the context rather than through a table
// argument.
void addTrackFollowsPresets (TrackFollowsContext& context)
{
    // Forwards every entry to addTrackFollowsPreset with the same context captured by reference.
    auto add = [&context] (const char* name, const char* description, PresetLayer layer)
    {
        addTrackFollowsPreset (context, name, description, layer);
    };
    // Every layer in this run uses soundClickPerc and an empty pattern. Only the trigger and play
    // mode vary, and the chained with calls set the rest.
    auto track = [] (int trig, int play) { return soundLayer (soundClickPerc, trig, play, ""); };

    add ("Track Plays The Clip", "Drag a MIDI or audio clip in: the track plays its notes, rhythm and gate.",
         track (trigGuide, playGate).withAttack (3).withNotes());
    // playChop, an attack of 1 and a release of 25 set this apart from Track Plays The Clip.
    add ("Track Chops To The Clip", "Each note restarts the track from its nearest hit.",
         track (trigGuide, playChop).withAttack (1).withRelease (25).withNotes());
    // This is the first entry without withNotes, and that is the only difference between them.
    add ("Track Rhythm Only", "Keeps the track's own notes, follows the clip's rhythm.",
         track (trigGuide, playGate).withAttack (3));
    // This is the only entry on trigFree, paired with withGlide (25).
    add ("Track Notes Only", "The track keeps playing, its notes follow the clip.",
         track (trigFree, playGate).withGlide (25).withNotes());
    // This has the longest settings in the run: attack 8, release 160, glide 90.
    add ("Track Legato Glide", "Long release, gliding notes.",
         track (trigGuide, playGate).withAttack (8).withRelease (160).withGlide (90).withNotes());
    // This has the shortest envelope in the run, attack 0.5 and release 12, on playChop.
    add ("Track Tight Stabs", "Short, punchy gates.",
         track (trigGuide, playChop).withAttack (0.5f).withRelease (12).withNotes());
    // The two pitched entries differ from the first only in withPitch (+12 or -12), and the sub
    // entry also uses attack 4.
    add ("Track Octave Up", "Follows the clip one octave up.",
         track (trigGuide, playGate).withAttack (3).withPitch (12).withNotes());
    add ("Track Sub Follow", "Follows the clip one octave down.",
         track (trigGuide, playGate).withAttack (4).withPitch (-12).withNotes());
    // This adds withFold to the first entry's settings.
    add ("Track Folded Keys", "Exact note names, octave folded close to the track's register.",
         track (trigGuide, playGate).withAttack (3).withNotes().withFold());
}

// Twenty-four rows, eight per style, become indices 129 to 152.
void addRollPresets (PresetTable& table)
{
    // style indexes categories, so it must stay 0, 1 or 2. In every row, roll, tone, decay and
    // humanize lie between 0 and 1, and pitch runs from -12 to 12.
    struct RollRow
    {
        const char* name;
        const char* description;
        int style; // 0 Tight, 1 Swing, 2 Hypnotic
        float roll, tone, pitch, decay, humanize;
    };

    // Rows are grouped by style in order 0, 1, 2, so the three ROLL categories come out as
    // contiguous runs: 129 to 136, 137 to 144 and 145 to 152.
    static constexpr RollRow rows[] = {
        { "Tight Rolling Hats", "Straight 16th ghosts, crisp.", 0, 0.55f, 0.6f, 0, 0.35f, 0.2f },
        { "Tight Ghost Clicks", "Very short, quiet ticks.", 0, 0.4f, 0.75f, 2, 0.15f, 0.15f },
        { "Tech Rumble Ghosts", "Darker, pitched down ghosts.", 0, 0.6f, 0.3f, -3, 0.55f, 0.2f },
        { "Peak Time Roller", "Dense, driving 16ths.", 0, 0.85f, 0.5f, 0, 0.4f, 0.25f },
        { "Tight Shadow Perc", "Medium density, soft.", 0, 0.5f, 0.45f, -1, 0.45f, 0.3f },
        { "Minimal Ticks", "Sparse ticks, minimal house.", 0, 0.3f, 0.7f, 5, 0.12f, 0.1f },
        { "Tight Full Roll", "Every gap filled.", 0, 1, 0.5f, 0, 0.35f, 0.25f },
        { "Tech Dark Shuffle", "Low tone, long ghosts.", 0, 0.7f, 0.2f, -5, 0.7f, 0.35f },
        { "Afro Swing Shakers", "Swung shaker ghosts.", 1, 0.6f, 0.55f, 0, 0.35f, 0.4f },
        { "Tribal Swing", "Busy swung tribal ghosts.", 1, 0.8f, 0.45f, -2, 0.45f, 0.45f },
        { "Afro Log Ghosts", "Pitched down, woody.", 1, 0.65f, 0.35f, -5, 0.6f, 0.4f },
        { "Swing Soft Roll", "Light swung roll.", 1, 0.4f, 0.5f, 0, 0.4f, 0.35f },
        { "Sunset Swing", "Warm, mid density.", 1, 0.55f, 0.35f, -1, 0.55f, 0.5f },
        { "Afro Full Swing", "Dense swung roll.", 1, 0.95f, 0.5f, 0, 0.4f, 0.45f },
        { "Swing Bright Clicks", "Swung, high ghosts.", 1, 0.5f, 0.8f, 3, 0.2f, 0.3f },
        { "Bongo Shadows", "Swung -7 ghosts.", 1, 0.7f, 0.45f, -7, 0.5f, 0.4f },
        { "Hypnotic Echo Ghosts", "Ghosts that echo on dotted 8ths.", 2, 0.6f, 0.4f, 0, 0.55f, 0.25f },
        { "Melodic Shadow", "Soft hypnotic ghosts for melodic techno.", 2, 0.5f, 0.35f, 0, 0.7f, 0.2f },
        { "Deep Hypno Roll", "Dark, long, hypnotic.", 2, 0.75f, 0.2f, -5, 0.8f, 0.25f },
        { "Hypnotic Fifth Ghosts", "Ghosts a fifth up.", 2, 0.55f, 0.5f, 7, 0.5f, 0.2f },
        { "Hypnotic Sparse", "Few ghosts, big echoes.", 2, 0.35f, 0.4f, 0, 0.75f, 0.2f },
        { "Hypnotic Pulse", "Dense hypnotic pulse.", 2, 0.9f, 0.45f, 0, 0.45f, 0.3f },
        { "Hypnotic Octave Down", "-12 hypnotic shadows.", 2, 0.6f, 0.3f, -12, 0.6f, 0.2f },
        { "Hypnotic Glass", "Bright, +12 glassy ghosts.", 2, 0.5f, 0.85f, 12, 0.35f, 0.2f },
    };

    // This array is indexed by row.style, so a new style needs a name here.
    static constexpr const char* categories[] = { "ROLL TIGHT", "ROLL SWING", "ROLL HYPNOTIC" };

    for (const auto& row : rows)
    {
        FactoryPreset entry;
        entry.name = row.name;
        entry.description = row.description;
        // For example, Afro Log Ghosts has style 1, so it lands in "ROLL SWING" with rollStyle 1.0
        // and rollPitch -5.
        entry.category = categories[row.style];
        entry.needsTrack = true;
        // mode is fixed at 1.0 for every ROLL entry. The style is stored a second time, as a float
        // parameter, beside the category name.
        entry.params = { { "mode", 1.0f },         { "rollStyle", (float) row.style }, { "roll", row.roll },
                         { "rollTone", row.tone }, { "rollPitch", row.pitch },         { "rollDecay", row.decay },
                         { "humanize", row.humanize } };
        // The entry is moved into the table and not touched afterwards.
        table.push_back (std::move (entry));
    }
}

// Thirty FILL entries, indices 153 to 182, are followed by six VARIATION entries, 183 to 188.
void addFillPresets (PresetTable& t)
{
    // fillCycle and fillLength are choice indices: cycle 2 = 4 bars, 3 = 8 bars, 4 = 16 bars;
    // length 0 = 1 beat, 1 = 2 beats, 2 = 1 bar, 3 = 2 bars.
    auto fill = [&t] (const char* name, const char* description, int cycle, int length, const FillProgram& program)
    {
        // FILL entries carry only fillCycle and fillLength. For example, cycle 3 with length 2
        // gives a one-bar fill every 8 bars.
        addFillPreset (t, name, "FILL", description, { { "fillCycle", (float) cycle }, { "fillLength", (float) length } }, program);
    };
    // A variation works over the whole loop.
    auto variation = [&t] (const char* name, const char* description, int cycle, float amount, const FillProgram& program)
    {
        // VARIATION entries set fillAll to 1 and a fillAmount, and carry no fillLength.
        addFillPreset (t, name, "VARIATION", description,
                       { { "fillAll", 1.0f }, { "fillAmount", amount }, { "fillCycle", (float) cycle } }, program);
    };

    // Each program step is a triple given to makeFillProgram: a fill kind, then two numbers.
    fill ("Classic 7-8 Turn", "Bar 8 of every 8: chop, re-note, stutter, rewind.", 3, 2,
          makeFillProgram ({ { fillChop, 0, 0 }, { fillReNote, 0, 0 }, { fillStutter, 1, 0 }, { fillReverse, 1, 0 } }));
    fill ("Stutter Build", "Stutters getting faster and higher.", 3, 2,
          makeFillProgram ({ { fillStutter, 2, 0 }, { fillStutter, 1, 0 }, { fillStutter, 0.5f, 1 }, { fillStutter, 0.25f, 2 } }));
    // Cycle 2 with length 0 gives one beat every 4 bars, the shortest fill here. Glitch Last Beat
    // uses the same pair.
    fill ("Rewind End", "Last beat rewinds the loop.", 2, 0,
          makeFillProgram ({ { fillReverse, 1, 0 } }));
    fill ("Reverse Bar", "Whole last bar rewinds.", 3, 2,
          makeFillProgram ({ { fillReverse, 1, 0 } }));
    fill ("Octave Jump", "+12 on the last bar.", 3, 2,
          makeFillProgram ({ { fillOctave, 12, 0 } }));
    fill ("Sub Drop", "-12 on the last bar.", 3, 2,
          makeFillProgram ({ { fillOctave, -12, 0 } }));
    fill ("Octave Bounce", "+12 / -12 alternating beats.", 3, 2,
          makeFillProgram ({ { fillOctave, 12, 0 }, { fillOctave, -12, 0 }, { fillOctave, 12, 0 }, { fillOctave, -12, 0 } }));
    fill ("Pitch Dive", "Pitch falls one octave.", 3, 2,
          makeFillProgram ({ { fillPitchRamp, 0, -12 } }));
    fill ("Pitch Rise", "Pitch rises one octave.", 3, 2,
          makeFillProgram ({ { fillPitchRamp, 0, 12 } }));
    // Three fillDry steps come before fillTapeStop, so the stop is the last of four steps.
    fill ("Tape Stop End", "Tape stop on the last beat.", 3, 2,
          makeFillProgram ({ { fillDry, 0, 0 }, { fillDry, 0, 0 }, { fillDry, 0, 0 }, { fillTapeStop, 0, 0 } }));
    fill ("Re-Note Climb", "Notes re-sequenced up the scale.", 3, 2,
          makeFillProgram ({ { fillReNote, 0, 0 } }));
    fill ("Re-Note Answer", "Melody answers itself in the scale.", 3, 2,
          makeFillProgram ({ { fillReNote, 6, 0 } }));
    fill ("Bass Turnaround", "Bassline turnaround + sub octave.", 3, 2,
          makeFillProgram ({ { fillReNote, 1, 0 }, { fillReNote, 1, 0 }, { fillOctave, -12, 0 }, { fillReNote, 7, 0 } }));
    fill ("Arp Fall", "Arpeggio steps down.", 3, 2,
          makeFillProgram ({ { fillReNote, 3, 0 } }));
    fill ("Arp Rise", "Arpeggio steps up.", 3, 2,
          makeFillProgram ({ { fillReNote, 4, 0 } }));
    fill ("Chop Shuffle", "Slices of the previous bar re-ordered.", 3, 2,
          makeFillProgram ({ { fillChop, 0, 0 } }));
    fill ("Chop Reverse Order", "Previous bar's 16ths backwards.", 3, 2,
          makeFillProgram ({ { fillChop, 2, 0 } }));
    fill ("Chop Doubles", "Every slice twice.", 3, 2,
          makeFillProgram ({ { fillChop, 1, 0 } }));
    fill ("Chop Scatter", "Scattered slice order.", 3, 2,
          makeFillProgram ({ { fillChop, 4, 0 } }));
    fill ("Gate Trance", "16th trance gate on the last bar.", 3, 2,
          makeFillProgram ({ { fillGate, 0, 0 } }));
    fill ("Gate Broken", "Broken gate rhythm.", 3, 2,
          makeFillProgram ({ { fillGate, 2, 0 } }));
    fill ("Filter Close", "Low-pass closes into the next cycle.", 3, 2,
          makeFillProgram ({ { fillFilter, 300, 0.3f } }));
    // This is the only FILL with length 3 at cycle 3, that is two bars every 8. 2 Bar Story also
    // uses length 3, but at cycle 4.
    fill ("Filter Resonant Dive", "Resonant low-pass sweep.", 3, 3,
          makeFillProgram ({ { fillFilter, 500, 0.75f } }));
    fill ("Half Time Drop", "Half-speed last bar.", 3, 2,
          makeFillProgram ({ { fillHalfTime, 0, 0 } }));
    fill ("Glitch Storm", "1/32 repeats, pitch and reverse.", 3, 2,
          makeFillProgram ({ { fillGlitch, 0, 0 } }));
    fill ("Glitch Last Beat", "Glitch only on the last beat.", 2, 0,
          makeFillProgram ({ { fillGlitch, 0, 0 } }));
    // Cycle 2 with length 1 gives two beats every 4 bars.
    fill ("4 Bar Stutter Tag", "Every 4 bars a 1/8 stutter tag.", 2, 1,
          makeFillProgram ({ { fillStutter, 2, 0 }, { fillStutter, 1, 0 } }));
    // This is the longest program, eight steps, running for two bars every 16 bars.
    fill ("2 Bar Story", "Two-bar fill: re-note, chop, rise, rewind.", 4, 3,
          makeFillProgram ({ { fillReNote, 0, 0 }, { fillReNote, 5, 0 }, { fillChop, 3, 0 }, { fillChop, 0, 0 },
                             { fillOctave, 12, 0 }, { fillStutter, 1, 0 }, { fillStutter, 0.5f, 1 }, { fillReverse, 1, 0 } }));
    // Cycle 4 with length 2 gives one bar every 16 bars.
    fill ("Drop Lift", "Rise, gate and stop before the drop.", 4, 2,
          makeFillProgram ({ { fillPitchRamp, 0, 5 }, { fillGate, 0, 0 }, { fillStutter, 0.5f, 1 }, { fillTapeStop, 0, 0 } }));
    fill ("Bass 7-8 Octaves", "Bass fill: -12, re-note, +12, chop.", 3, 2,
          makeFillProgram ({ { fillOctave, -12, 0 }, { fillReNote, 2, 0 }, { fillOctave, 12, 0 }, { fillChop, 1, 0 } }));

    // fillAmount runs from 0.2 to 0.7 across the six variations, and their cycles are 3 or 2.
    variation ("Whole Loop Light", "A few beats per cycle varied, the rest untouched.", 3, 0.2f,
               makeFillProgram ({ { fillChop, 0, 0 }, { fillReNote, 0, 0 }, { fillStutter, 1, 0 }, { fillOctave, 12, 0 },
                                  { fillReverse, 1, 0 }, { fillGate, 1, 0 }, { fillReNote, 6, 0 } }));
    variation ("Whole Loop Medium", "Every cycle a new variation.", 3, 0.4f,
               makeFillProgram ({ { fillChop, 1, 0 }, { fillReNote, 5, 0 }, { fillStutter, 0.5f, 0 }, { fillOctave, -12, 0 },
                                  { fillReverse, 1, 0 }, { fillReNote, 4, 0 }, { fillGlitch, 0, 0 } }));
    // This has the highest amount, 0.7, on the shorter 4-bar cycle.
    variation ("Whole Loop Wild", "Heavy variation everywhere.", 2, 0.7f,
               makeFillProgram ({ { fillGlitch, 0, 0 }, { fillChop, 4, 0 }, { fillStutter, 0.25f, 2 }, { fillOctave, 12, 0 },
                                  { fillReverse, 1.5f, 0 }, { fillReNote, 7, 0 }, { fillHalfTime, 0, 0 } }));
    variation ("Melody Re-Writer", "Re-notes the melody inside the scale.", 3, 0.6f,
               makeFillProgram ({ { fillReNote, 0, 0 }, { fillReNote, 1, 0 }, { fillReNote, 4, 0 }, { fillReNote, 6, 0 },
                                  { fillReNote, 5, 0 } }));
    variation ("Bass Variations", "Octave jumps and re-notes for basslines.", 3, 0.35f,
               makeFillProgram ({ { fillOctave, 12, 0 }, { fillReNote, 2, 0 }, { fillReNote, 7, 0 }, { fillOctave, -12, 0 },
                                  { fillChop, 1, 0 } }));
    variation ("Drum Loop Mangler", "Chops, stutters and gates for drum loops.", 2, 0.4f,
               makeFillProgram ({ { fillChop, 0, 0 }, { fillStutter, 1, 0 }, { fillChop, 4, 0 }, { fillGate, 1, 0 },
                                  { fillStutter, 0.5f, 0 }, { fillReverse, 1, 0 } }));
}
} // namespace pliven
