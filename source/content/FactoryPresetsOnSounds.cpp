/*
 * Appends the first 71 factory entries, all on built-in sounds: one INIT, then the FOLLOW, GATE,
 * CHOP, RHYTHM and MELODIC runs in that order. Each category has its own helper in the anonymous
 * namespace, and addBuiltinSoundPresets calls them in sequence, so the order of those calls and of
 * the lines inside each helper fixes every entry's index. FOLLOW entries and the last GATE entry
 * list their layers directly. GATE and CHOP entries come from row tables read by small loops,
 * while RHYTHM and MELODIC wrap patternHitLayer and patternNoteLayer.
 */
#include "BuiltinSounds.h"
#include "FactoryPresetTables.h"

namespace pliven
{
namespace
{
// Adds index 0, INIT, then indices 1 to 17, the seventeen FOLLOW entries, all under the category
// string held in c.
void addInitAndFollow (PresetTable& t)
{
    // INIT passes an empty layer list, so this entry brings no layers at all.
    addPreset (t, "INIT", "INIT", "Nothing loaded. Drop a sample on a layer, or pick a preset.", {});

    const char* c = "FOLLOW";
    // Most FOLLOW layers trigger from the guide (trigGuide) with an empty pattern string. Only the
    // trigInGaps and trigOnHits entries further down draw a 16-step pattern.
    addPreset (t, "Follow - Hit On Every Hit", c, "A rim on every hit of the guide. Drop your own one-shot on layer 1.",
               { soundLayer (soundRim, trigGuide, playHit, "").withLevel (-8) });
    addPreset (t, "Follow - Notes + Rhythm", c, "The sample plays the guide's notes and rhythm, like a second instrument.",
               { soundLayer (soundPluckC2, trigGuide, playHit, "").withLevel (-7).withNotes() });
    // withBand limits the layer to one band: bandLow here, then bandMid and bandHigh in the next
    // two entries. The stack after them uses all three, one per layer.
    addPreset (t, "Follow - Sub Under The Kick", c, "A sub hit only on the low hits (kicks).",
               { soundLayer (soundSubHitC1, trigGuide, playHit, "").withBand (bandLow) });
    addPreset (t, "Follow - Clap On The Snare", c, "A clap only on the mid hits (snares / claps).",
               { soundLayer (soundClap, trigGuide, playHit, "").withLevel (-8).withBand (bandMid) });
    addPreset (t, "Follow - Shaker On The Hats", c, "A shaker only on the high hits (hats).",
               { soundLayer (soundShaker, trigGuide, playHit, "").withLevel (-9).withBand (bandHigh) });
    // Each of the three layers takes its own band, with levels stepping down -7, -9, -11. Only the
    // high layer is panned, at 0.3.
    addPreset (t, "Follow - Kick Snare Hat Stack", c, "Three layers, each on its own part of the drum loop.",
               { soundLayer (soundSubHitC1, trigGuide, playHit, "").withLevel (-7).withBand (bandLow),
                 soundLayer (soundClap, trigGuide, playHit, "").withLevel (-9).withBand (bandMid),
                 soundLayer (soundShaker, trigGuide, playHit, "").withLevel (-11).withPan (0.3f).withBand (bandHigh) });
    // The two vocal entries share playGate and a release of 60. The second adds warpTones,
    // withTune (0.6f), withNotes and withFold on top.
    addPreset (t, "Follow - Vocal Gate", c, "The vocal only sounds while the guide plays: rhythm match.",
               { soundLayer (soundVoxAhC2, trigGuide, playGate, "").withRelease (60) });
    addPreset (t, "Follow - Vocal Sings The Notes", c, "Rhythm and notes: the vocal sings the guide's melody (formants kept).",
               { soundLayer (soundVoxAhC2, trigGuide, playGate, "").withWarp (warpTones).withRelease (60).withTune (0.6f).withNotes().withFold() });
    // This uses the same vocal with trigFree instead of trigGuide, and adds withGlide (20) and a
    // level of -7.
    addPreset (t, "Follow - Notes Only", c, "The sample keeps running, only its notes follow the guide.",
               { soundLayer (soundVoxAhC2, trigFree, playGate, "").withWarp (warpTones).withLevel (-7).withGlide (20).withNotes().withFold() });
    addPreset (t, "Follow - Chop To The Rhythm", c, "Every guide note plays the next slice of the sample.",
               { soundLayer (soundVoxPhrase, trigGuide, playChop, "").withRelease (30) });
    addPreset (t, "Follow - Bass Doubles The Notes", c, "A bass one-shot on every note, at the note's pitch.",
               { soundLayer (soundBassC1, trigGuide, playHit, "").withLevel (-7).withRelease (60).withLength (0.9f).withNotes() });
    addPreset (t, "Follow - Bell Answers An Octave Up", c, "A quiet bell an octave above every note.",
               { soundLayer (soundBellC3, trigGuide, playHit, "").withLevel (-15).withPitch (12).withNotes().withFold() });
    // All sixteen steps are drawn as x, and trigInGaps decides which of them sound.
    addPreset (t, "Follow - Ghosts In The Gaps", c, "Soft shaker 16ths only where the guide is silent.",
               { soundLayer (soundShaker, trigInGaps, playHit, "xxxxxxxxxxxxxxxx").withLevel (-13) });
    // trigOnHits pairs this drawn pattern, which mixes X and x steps, with the guide's hits.
    addPreset (t, "Follow - Stab On The Accents", c, "A stab on the drawn steps, only when the guide hits there.",
               { soundLayer (soundStabCm, trigOnHits, playHit, "X..x..X...x.X...").withLevel (-9).withNotes().withFold() });
    // This is the only FOLLOW layer with an attack (4), and its release of 90 is the longest in
    // the run. withKey appears again on the GATE pad entries.
    addPreset (t, "Follow - Pad Gated By The Groove", c, "A pad, in the song's key, opened by the guide's rhythm.",
               { soundLayer (soundPadCm, trigGuide, playGate, "").withLevel (-9).withAttack (4).withRelease (90).withKey() });
    // The last two entries share soundTopLoop and differ only in trigger and level: trigGuide at
    // -8 against trigFree at -9.
    addPreset (t, "Follow - Loop Locked + Gated", c, "A loop locked to the tempo, gated by the guide.",
               { soundLayer (soundTopLoop, trigGuide, playGate, "").withLevel (-8).withRelease (30) });
    addPreset (t, "Follow - Loop Locked", c, "A loop that simply runs in time with the song.",
               { soundLayer (soundTopLoop, trigFree, playGate, "").withLevel (-9) });
}

// Adds the fourteen GATE entries, indices 18 to 31: thirteen from the rows table, then Call &
// Response.
void addGate (PresetTable& t)
{
    // Each row describes one GATE entry. swing and stepsPerBar have defaults, so only the Shuffle
    // row sets swing (0.22), and only the Triplets row sets 12 steps, to match its 12-character
    // pattern.
    struct Row
    {
        const char* name;
        const char* pattern;
        float length, attack, release;
        int sound;
        const char* description;
        float swing = 0.0f;   // 0: no swing extra
        int stepsPerBar = 16;
    };

    // Most patterns are 16 characters long. Stutter Build has 32, which at the default 16 steps
    // per bar is the two bars its description names.
    const Row rows[] = {
        { "Gate - Trance 1/16", "xxxxxxxxxxxxxxxx", 0.5f, 1, 15, soundVoxAhC2, "The classic 16th gate." },
        { "Gate - Trance Accents", "XoxXoxXoXoxXoxXo", 0.55f, 1, 15, soundVoxAhC2, "16ths with accents." },
        { "Gate - Broken", "xx.xx.x.xx.x.xx.", 0.7f, 1.5f, 25, soundVoxAhC2, "Broken 16th gate." },
        { "Gate - Offbeat Pump", "..x-..x-..x-..x-", 0.9f, 8, 60, soundVoxAhC2, "Opens on the offbeats, like a sidechain." },
        { "Gate - 3-3-2", "x--x--x-x--x--x-", 0.85f, 1.5f, 25, soundVoxAhC2, "Tresillo gate." },
        { "Gate - Dotted 8ths", "x-.x-.x-.x-.x-.x", 0.9f, 1.5f, 25, soundVoxAhC2, "Dotted rhythm against the beat." },
        { "Gate - Gallop", "x.xxx.xxx.xxx.xx", 0.6f, 1.5f, 25, soundVoxAhC2, "Galloping gate." },
        { "Gate - Shuffle", "xxxxxxxxxxxxxxxx", 0.5f, 1, 15, soundVoxAhC2, "Swung 16ths.", 0.22f },
        { "Gate - Half Time", "x-------....x---", 0.95f, 4, 120, soundVoxAhC2, "Long notes, half-time feel." },
        { "Gate - Stutter Build", "x-x-x-x-x.x.x.x.xxxxxxxx2222334.", 0.7f, 1.5f, 25, soundVoxAhC2, "Two bars getting busier." },
        { "Gate - Triplets", "xxxxxxxxxxxx", 0.5f, 1, 15, soundVoxAhC2, "Triplet gate.", 0.0f, 12 },
        { "Gate - Slow Swell", "x---....x---....", 1, 120, 220, soundVoxAhC2, "Slow openings." },
        { "Gate - Pad Trance", "xxxxxxxxxxxxxxxx", 0.5f, 1, 20, soundPadCm, "Trance gate on a pad in the song's key." },
    };

    for (const auto& r : rows)
    {
        // Only a positive swing becomes an extra parameter. Rows left at the 0.0f default add no
        // swing entry at all, not even a zero one.
        PresetParams extras;
        if (r.swing > 0.0f)
            extras.emplace_back ("swing", r.swing);
        // Here the sound goes last, while in Row it sits before the description, so the field
        // order and the argument order differ. Keep that in mind when adding columns.
        addGatePreset (t, r.name, r.description, r.pattern, r.length, r.attack, r.release, extras, r.stepsPerBar, r.sound);
    }

    // The two patterns split the bar: voice marks in the first eight steps, pad marks in the last
    // eight. Only the pad gets withKey and a level (-9).
    addPreset (t, "Gate - Call & Response", "GATE", "Voice in the first half, pad answers.",
               { soundLayer (soundVoxAhC2, trigPattern, playGate, "x-x-x-x-........").withLength (0.8f),
                 soundLayer (soundPadCm, trigPattern, playGate, "........x-x-x-x-").withLevel (-9).withLength (0.8f).withKey() });
}

// Adds the nine CHOP entries, indices 32 to 40, one per row.
void addChop (PresetTable& t)
{
    struct Row
    {
        const char* name;
        const char* pattern;
        // This field holds orderInOrder, orderRandom or orderSongPosition and is handed unchanged
        // to addChopPreset.
        int order;
        float length;
        bool reverse;
        int sound;
        const char* description;
    };

    const Row rows[] = {
        { "Chop - 1/8 In Order", "x.x.x.x.x.x.x.x.", orderInOrder, 0.9f, false, soundVoxPhrase, "Slices one after another on 8ths." },
        { "Chop - 1/16 Stutter", "xxxxxxxxxxxxxxxx", orderInOrder, 0.6f, false, soundVoxPhrase, "Short slices on every 16th." },
        { "Chop - 3-3-2", "x..x..x.x..x..x.", orderInOrder, 0.9f, false, soundVoxPhrase, "Slices on a tresillo." },
        { "Chop - Random", "x.xxx.x.xx.xx.x.", orderRandom, 0.9f, false, soundVoxPhrase, "A new slice order every bar." },
        { "Chop - Offbeats", "..x...x...x...x.", orderInOrder, 0.9f, false, soundVoxPhrase, "Slices on the offbeats." },
        { "Chop - Keeps The Phrase", "x.x.xxx.x.x.xx.x", orderSongPosition, 0.9f, false, soundVoxPhrase, "Chops, but each slice is the one the song is at." },
        { "Chop - Reverse Pieces", "x...x...x...x.x.", orderInOrder, 1, true, soundVoxPhrase, "Slices played backwards." },
        { "Chop - Ratchet Ends", "x...x...x...2.34", orderInOrder, 0.9f, false, soundVoxPhrase, "Ratchets close the bar." },
        { "Chop - Top Loop Re-Chop", "x.xx.x.xx.xx.x.x", orderRandom, 1, false, soundTopLoop, "A percussion loop re-ordered." },
    };

    // The arguments follow Row's field order, except that description moves before pattern.
    for (const auto& r : rows)
        addChopPreset (t, r.name, r.description, r.pattern, r.order, r.length, r.reverse, r.sound);
}

// Adds the twenty RHYTHM entries, indices 41 to 60. Every layer comes from patternHitLayer (sound,
// pattern, level).
void addRhythm (PresetTable& t)
{
    const char* c = "RHYTHM";
    addPreset (t, "Rhythm - Four On The Floor", c, "Sub hit on every beat.",
               { patternHitLayer (soundSubHitC1, "X...X...X...X...", -6) });
    addPreset (t, "Rhythm - Offbeat Hats", c, "Hats on the offbeats.",
               { patternHitLayer (soundClosedHat, "..x...x...x...x.", -9) });
    addPreset (t, "Rhythm - Backbeat Clap", c, "Clap on 2 and 4.",
               { patternHitLayer (soundClap, "....X.......X...", -8) });
    addPreset (t, "Rhythm - House Top", c, "Offbeat hat, backbeat clap, 16th shaker.",
               { patternHitLayer (soundClosedHat, "..x...x...x...x.", -10),
                 patternHitLayer (soundClap, "....X.......X...", -9),
                 patternHitLayer (soundShaker, "xoxoxoxoxoxoxoxo", -15) });
    addPreset (t, "Rhythm - Tresillo", c, "3-3-2 rim.",
               { patternHitLayer (soundRim, "X..x..x.X..x..x.", -8) });
    addPreset (t, "Rhythm - Son Clave 3-2", c, "Son clave.",
               { patternHitLayer (soundRim, "X..x..x...x.x...", -8) });
    addPreset (t, "Rhythm - Rumba Clave", c, "Rumba clave.",
               { patternHitLayer (soundRim, "X..x...x..x.x...", -8) });
    addPreset (t, "Rhythm - Bossa", c, "Bossa nova rim.",
               { patternHitLayer (soundRim, "X..x..x...x..x..", -8) });
    addPreset (t, "Rhythm - Cascara", c, "Cascara on the rim.",
               { patternHitLayer (soundRim, "X.x.xx.x.xx.x.xx", -10) });
    addPreset (t, "Rhythm - Cinquillo", c, "Cinquillo clicks.",
               { patternHitLayer (soundClickPerc, "X.xx.xx.X.xx.xx.", -9) });
    // The trailing {} and 12 mean no extra parameters and 12 steps per bar, matching the
    // 12-character bell pattern. Every other RHYTHM entry keeps the default.
    addPreset (t, "Rhythm - Afro Bell 12/8", c, "The 12/8 bell pattern.",
               { patternHitLayer (soundClickPerc, "X.x.xx.x.x.x", -8).withPitch (5) }, {}, 12);
    addPreset (t, "Rhythm - Dembow", c, "Four on the floor with the dembow answer.",
               { patternHitLayer (soundSubHitC1, "X...X...X...X...", -6),
                 patternHitLayer (soundRim, "...x..x....x..x.", -8) });
    addPreset (t, "Rhythm - Gallop", c, "Galloping clicks.",
               { patternHitLayer (soundClickPerc, "X.xxX.xxX.xxX.xx", -10) });
    // Swing reaches this entry only through the extra-parameter slot, set to 0.2, the same slot
    // the 12/8 entry leaves empty.
    addPreset (t, "Rhythm - Shuffle Shakers", c, "Swung shaker.",
               { patternHitLayer (soundShaker, ".x.x.x.x.x.x.x.x", -10) }, { { "swing", 0.2f } });
    addPreset (t, "Rhythm - 2-Step", c, "2-step kick and clap.",
               { patternHitLayer (soundSubHitC1, "X.........x.....", -6),
                 patternHitLayer (soundClap, "....X.......X...", -9) });
    addPreset (t, "Rhythm - Rolling 16ths", c, "Accented 16th shaker.",
               { patternHitLayer (soundShaker, "XoxoXoxoXoxoXoxo", -11) });
    addPreset (t, "Rhythm - Dotted Rim Echo", c, "Dotted 8th rim.",
               { patternHitLayer (soundRim, "X..x..x..x..x..x", -10) });
    addPreset (t, "Rhythm - Ratchet Fill", c, "Ratchets at the end of the bar.",
               { patternHitLayer (soundClickPerc, "x...x...x...2.34", -9) });
    // Two sub hits, pitched up 12 and 17 and panned -0.3 and 0.3, on separate patterns that share
    // steps 6 and 14.
    addPreset (t, "Rhythm - Tribal Toms", c, "Pitched sub hits as toms.",
               { patternHitLayer (soundSubHitC1, "..x..x....x..x..", -9).withPan (-0.3f).withPitch (12),
                 patternHitLayer (soundSubHitC1, ".....x.x.....x.x", -10).withPan (0.3f).withPitch (17) });
    addPreset (t, "Rhythm - Perc Conversation", c, "Two percussion voices answer each other.",
               { patternHitLayer (soundRim, "X..x....X..x....", -8).withPan (-0.25f),
                 patternHitLayer (soundClickPerc, "....x.x.....x.xx", -9).withPan (0.25f) });
}

// Adds the ten MELODIC entries, indices 61 to 70. patternNoteLayer takes (sound, pattern, level,
// length), and these patterns use letters besides x and dots.
void addMelodic (PresetTable& t)
{
    const char* c = "MELODIC";
    addPreset (t, "Melodic - Octave Bounce Bass", c, "Root and octave. Play a note to move it.",
               { patternNoteLayer (soundBassC1, "x.u.x.u.x.u.x.u.", -7, 0.8f) });
    addPreset (t, "Melodic - Offbeat Bass", c, "Offbeat bass on the note you play.",
               { patternNoteLayer (soundBassC1, "..x...x...x...x.", -6, 0.9f) });
    addPreset (t, "Melodic - Rolling Bass", c, "Rolling 16th bassline.",
               { patternNoteLayer (soundBassC1, "x.xx.xx.x.xx.xu.", -7, 0.7f) });
    addPreset (t, "Melodic - Minor Arp Up", c, "Minor arpeggio.",
               { patternNoteLayer (soundPluckC2, "x.m.f.u.x.m.f.u.", -8, 0.9f) });
    addPreset (t, "Melodic - Fifths", c, "Root, fifth, octave hook.",
               { patternNoteLayer (soundPluckC2, "x..f..x.x..f..u.", -8, 0.9f) });
    addPreset (t, "Melodic - Trance Run", c, "Fast minor run.",
               { patternNoteLayer (soundPluckC2, "xmfumfumxmfumfum", -9, 0.5f) });
    addPreset (t, "Melodic - 3-3-2 Hook", c, "Tresillo pluck hook.",
               { patternNoteLayer (soundPluckC2, "x..f..u.x..m..f.", -8, 0.9f) });
    addPreset (t, "Melodic - Stab Offbeats", c, "Chord stab on the offbeats.",
               { patternNoteLayer (soundStabCm, "..x...x...x...x.", -9, 0.9f) });
    addPreset (t, "Melodic - Bell Answer", c, "A bell answers in the second half.",
               { patternNoteLayer (soundBellC3, "........u...f...", -13, 1) });
    addPreset (t, "Melodic - Sub Octave Drop", c, "A sub with an octave drop.",
               { patternNoteLayer (soundSubHitC1, "x.......d.......", -6, 1) });
}
} // namespace

// The call order fixes the indices: INIT and FOLLOW 0 to 17, GATE 18 to 31, CHOP 32 to 40, RHYTHM
// 41 to 60, MELODIC 61 to 70. Reordering these calls renumbers the entries.
void addBuiltinSoundPresets (PresetTable& table)
{
    addInitAndFollow (table);
    addGate (table);
    addChop (table);
    addRhythm (table);
    addMelodic (table);
}
} // namespace pliven
