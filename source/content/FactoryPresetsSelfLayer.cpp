/*
 * Appends the forty SELF LAYER entries and then the nine LEARN entries, indices 71 to 119. Each
 * SELF LAYER entry stacks one to four selfLayer layers, each shifted by a semitone amount on its
 * own pattern and trigger. An entry can also add extra parameters such as width or swing, and it
 * carries one of the nine LEARN recipes, fetched by factoryRecipe. LEARN entries hold only a name,
 * a description and a recipe, one per FactoryRecipe value. addSelfLayerAndLearnPresets runs the
 * two helpers in that order, which fixes the indices.
 */
#include "FactoryPresetTables.h"

namespace pliven
{
namespace
{
// Layers: selfLayer (semitones, pattern, trigger, gain, tone, length[, pan, reverse, warp]).
void addSelfLayer (PresetTable& t)
{
    // Each call passes the name, description, steps per bar, layer list, extra parameters and
    // recipe. Every entry uses 16 steps per bar except Triplet Echoes, which passes 12.
    addSelfLayerPreset (t, "Octave Up Every Hit", "+12 on every hit of the track: instant brightness.", 16,
                        { selfLayer (12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.45f, 0.9f, 0.7f) },
                        {}, factoryRecipe (learnAccentOctaves));
    // Several entries can share one recipe: learnAccentOctaves backs this entry, Octave Up Every
    // Hit, Accent Octaves and Trance Gate Layer.
    addSelfLayerPreset (t, "Sub Octave Glue", "-12 on the beats, darker, glues kick and bass.", 16,
                        { selfLayer (-12, "X...X...X...X...", trigOnHits, 0.5f, 0.35f, 0.8f) },
                        {}, factoryRecipe (learnAccentOctaves));
    // The -12 layer has gain 0.4 and tone 0.45, against 0.38 and 0.9 for the +12 layer.
    addSelfLayerPreset (t, "Octave Sandwich", "+12 and -12 on every hit.", 16,
                        { selfLayer (12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.38f, 0.9f, 0.7f),
                          selfLayer (-12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.4f, 0.45f, 0.7f) },
                        {}, factoryRecipe (learnUpAndDown));
    addSelfLayerPreset (t, "Fifth Shine", "+7 on every hit, open tone.", 16,
                        { selfLayer (7, "xxxxxxxxxxxxxxxx", trigOnHits, 0.4f, 0.8f, 0.7f) },
                        {}, factoryRecipe (learnFifthAnswers));
    addSelfLayerPreset (t, "Power Stack", "+7 and +12 stacked.", 16,
                        { selfLayer (7, "xxxxxxxxxxxxxxxx", trigOnHits, 0.35f, 1, 0.7f),
                          selfLayer (12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.3f, 0.85f, 0.7f) },
                        {}, factoryRecipe (learnFifthAnswers));
    // learnHarmony backs six entries: this one, Major Lift, Sus Air, Chord Bloom, Pluck Harmony
    // 3rds and House Organ Stack.
    addSelfLayerPreset (t, "Minor Stack", "+3 / +7 minor triad on every hit.", 16,
                        { selfLayer (3, "xxxxxxxxxxxxxxxx", trigOnHits, 0.3f, 0.8f, 0.7f),
                          selfLayer (7, "xxxxxxxxxxxxxxxx", trigOnHits, 0.3f, 0.8f, 0.7f) },
                        {}, factoryRecipe (learnHarmony));
    // This differs from Minor Stack only by +4 instead of +3 on the first layer.
    addSelfLayerPreset (t, "Major Lift", "+4 / +7 major triad.", 16,
                        { selfLayer (4, "xxxxxxxxxxxxxxxx", trigOnHits, 0.3f, 0.8f, 0.7f),
                          selfLayer (7, "xxxxxxxxxxxxxxxx", trigOnHits, 0.3f, 0.8f, 0.7f) },
                        {}, factoryRecipe (learnHarmony));
    // The optional seventh argument is pan, here -0.5 and 0.5. Every entry that sets width also
    // pans its two layers to opposite sides by equal amounts.
    addSelfLayerPreset (t, "Sus Air", "+5 and +12, wide and airy.", 16,
                        { selfLayer (5, "xxxxxxxxxxxxxxxx", trigOnHits, 0.3f, 0.9f, 0.7f, -0.5f),
                          selfLayer (12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.28f, 0.95f, 0.7f, 0.5f) },
                        { { "width", 0.8f } }, factoryRecipe (learnHarmony));
    addSelfLayerPreset (t, "Accent Octaves", "+12 only on accented steps.", 16,
                        { selfLayer (12, "X..x..X...x.X...", trigOnHits, 0.5f, 1, 0.7f) },
                        {}, factoryRecipe (learnAccentOctaves));
    // The three layers at +3, +7 and +10 share tone 0.7 and length 1. The top one is a little
    // quieter, at 0.22 against 0.25.
    addSelfLayerPreset (t, "Chord Bloom", "+3 +7 +10 on every hit, long tails.", 16,
                        { selfLayer (3, "xxxxxxxxxxxxxxxx", trigOnHits, 0.25f, 0.7f, 1),
                          selfLayer (7, "xxxxxxxxxxxxxxxx", trigOnHits, 0.25f, 0.7f, 1),
                          selfLayer (10, "xxxxxxxxxxxxxxxx", trigOnHits, 0.22f, 0.7f, 1) },
                        {}, factoryRecipe (learnHarmony));
    addSelfLayerPreset (t, "Euphoric Octaves", "+12 and +24 shimmer.", 16,
                        { selfLayer (12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.35f, 0.9f, 0.8f, -0.4f),
                          selfLayer (24, "xxxxxxxxxxxxxxxx", trigOnHits, 0.2f, 1, 0.6f, 0.4f) },
                        { { "width", 0.9f } }, factoryRecipe (learnMelodicSplit));
    addSelfLayerPreset (t, "Wide Octave Air", "+12 left, +24 right, soft.", 16,
                        { selfLayer (12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.3f, 0.9f, 0.7f, -0.8f),
                          selfLayer (24, "xxxxxxxxxxxxxxxx", trigOnHits, 0.22f, 0.95f, 0.6f, 0.8f) },
                        { { "width", 1 } }, factoryRecipe (learnMelodicSplit));
    // To reach the warp argument, pan (0) and reverse (false) must be given too. warpRepitch
    // appears only here and on Tribal Toms, Tape Down and Tape Up Chirps.
    addSelfLayerPreset (t, "Dark Sub Thump", "Tape -12 on downbeats.", 16,
                        { selfLayer (-12, "X...X...X...X...", trigOnHits, 0.45f, 0.2f, 0.9f, 0, false, warpRepitch) },
                        {}, factoryRecipe (learnGhostGroove));
    addSelfLayerPreset (t, "Bass Octave Pump", "+12 on the offbeats of a bassline.", 16,
                        { selfLayer (12, "..x...x...x...x.", trigOnHits, 0.45f, 0.75f, 0.6f) },
                        {}, factoryRecipe (learnUpAndDown));
    // A semitone shift of 0 leaves the pitch unshifted. The ghost entries like this one run on
    // trigInGaps with gains near 0.3.
    addSelfLayerPreset (t, "Offbeat Ghosts", "Soft copies in the empty offbeats.", 16,
                        { selfLayer (0, ".x.x.x.x.x.x.x.x", trigInGaps, 0.3f, 0.45f, 0.5f) },
                        {}, factoryRecipe (learnGhostGroove));
    // This entry mixes triggers: the 0 layer runs on trigInGaps and the -12 layer on trigOnHits.
    addSelfLayerPreset (t, "Rolling Shadow", "Ghost hits + a sub layer, rolling groove.", 16,
                        { selfLayer (0, "..x...x...x...xx", trigInGaps, 0.32f, 0.4f, 0.5f),
                          selfLayer (-12, "X...X...X...X...", trigOnHits, 0.3f, 0.35f, 0.7f) },
                        {}, factoryRecipe (learnGhostGroove));
    // Swing enters only as an extra parameter. This entry (0.18), Tribal Toms (0.12) and Shuffle
    // Shadows (0.25) are the only SELF LAYER entries that set it.
    addSelfLayerPreset (t, "Afro Shaker Ghosts", "Swung shaker ghosts in the gaps.", 16,
                        { selfLayer (0, ".xx..x.x.xx..x.x", trigInGaps, 0.3f, 0.5f, 0.4f) },
                        { { "swing", 0.18f } }, factoryRecipe (learnTribal));
    addSelfLayerPreset (t, "Tribal Toms", "-5 / -7 tom-like ghosts between hits.", 16,
                        { selfLayer (-5, "..x..x....x..x..", trigInGaps, 0.35f, 0.45f, 0.7f, -0.3f, false, warpRepitch),
                          selfLayer (-7, ".....x.x.....x.x", trigInGaps, 0.3f, 0.4f, 0.7f, 0.3f, false, warpRepitch) },
                        { { "swing", 0.12f } }, factoryRecipe (learnTribal));
    // trigPattern is used here and on Call & Response, Melodic Ladder, Trance Gate Layer, Ratchet
    // Rush, Glitch Ratchets and Hypno Fifths 2 Bar.
    addSelfLayerPreset (t, "Dotted Octave Echo", "+12 echoes on a dotted-8th grid.", 16,
                        { selfLayer (12, "x..x..x..x..x..x", trigPattern, 0.32f, 0.7f, 0.6f) },
                        {}, factoryRecipe (learnFifthAnswers));
    addSelfLayerPreset (t, "Tech Stab Echo", "+12 stabs that answer every 3 steps.", 16,
                        { selfLayer (12, "...x..x....x..x.", trigInGaps, 0.35f, 0.75f, 0.45f) },
                        {}, factoryRecipe (learnUpAndDown));
    addSelfLayerPreset (t, "Up Down Bounce", "+12 then -12 between hits.", 16,
                        { selfLayer (12, "..x...x...x...x.", trigInGaps, 0.33f, 0.8f, 0.7f),
                          selfLayer (-12, ".x...x...x...x..", trigInGaps, 0.33f, 0.45f, 0.7f) },
                        {}, factoryRecipe (learnUpAndDown));
    // The patterns split the bar: +12 on odd steps of the first half, -12 on odd steps of the
    // second half.
    addSelfLayerPreset (t, "Call & Response", "+12 in the first half, -12 answers.", 16,
                        { selfLayer (12, "x.x.x.x.........", trigPattern, 0.38f, 1, 0.7f),
                          selfLayer (-12, "........x.x.x.x.", trigPattern, 0.4f, 0.5f, 0.7f) },
                        {}, factoryRecipe (learnUpAndDown));
    // Each of the four layers has a single step, at positions 3, 7, 11 and 15 of 16, and the
    // semitone shift rises with the position.
    addSelfLayerPreset (t, "Melodic Ladder", "+3 +5 +7 +10 climbing in the gaps.", 16,
                        { selfLayer (3, "..x.............", trigPattern, 0.3f, 1, 0.7f),
                          selfLayer (5, "......x.........", trigPattern, 0.3f, 1, 0.7f),
                          selfLayer (7, "..........x.....", trigPattern, 0.3f, 1, 0.7f),
                          selfLayer (10, "..............x.", trigPattern, 0.3f, 1, 0.7f) },
                        {}, factoryRecipe (learnMelodicSplit));
    addSelfLayerPreset (t, "Pluck Harmony 3rds", "+3 on hits, +15 on accents.", 16,
                        { selfLayer (3, "xxxxxxxxxxxxxxxx", trigOnHits, 0.32f, 0.85f, 0.5f),
                          selfLayer (15, "X.......X.......", trigOnHits, 0.22f, 0.9f, 0.5f) },
                        {}, factoryRecipe (learnHarmony));
    addSelfLayerPreset (t, "Vocal Chop Fifths", "+7 / +12 on vocal chops, short.", 16,
                        { selfLayer (7, "xxxxxxxxxxxxxxxx", trigOnHits, 0.32f, 0.85f, 0.45f),
                          selfLayer (12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.25f, 0.9f, 0.4f) },
                        {}, factoryRecipe (learnFifthAnswers));
    // This is the fullest three-layer stack, at +7, +12 and +19. The top layer is the quietest
    // (0.18) and the brightest (0.8).
    addSelfLayerPreset (t, "House Organ Stack", "+7 +12 +19, organ-style.", 16,
                        { selfLayer (7, "xxxxxxxxxxxxxxxx", trigOnHits, 0.25f, 0.7f, 0.5f),
                          selfLayer (12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.25f, 0.75f, 0.5f),
                          selfLayer (19, "xxxxxxxxxxxxxxxx", trigOnHits, 0.18f, 0.8f, 0.5f) },
                        {}, factoryRecipe (learnHarmony));
    addSelfLayerPreset (t, "Trance Gate Layer", "+12 on every 16th, velocity gated.", 16,
                        { selfLayer (12, "XoxoXoxoXoxoXoxo", trigPattern, 0.3f, 0.85f, 0.4f) },
                        {}, factoryRecipe (learnAccentOctaves));
    addSelfLayerPreset (t, "Ratchet Rush", "Ratchets at the end of the bar.", 16,
                        { selfLayer (0, "............2.34", trigPattern, 0.4f, 0.8f, 0.6f) },
                        {}, factoryRecipe (learnGlitch));
    addSelfLayerPreset (t, "Glitch Ratchets", "Ratchet stutters.", 16,
                        { selfLayer (0, "..2...3...2..4..", trigPattern, 0.38f, 0.8f, 0.6f),
                          selfLayer (12, ".......2.......3", trigPattern, 0.25f, 0.9f, 0.5f) },
                        {}, factoryRecipe (learnGlitch));
    // Reverse is switched on by passing true after a pan of 0. Reverse Octave repeats this with
    // +12.
    addSelfLayerPreset (t, "Reverse Swell", "Reverse of the previous hit before each beat.", 16,
                        { selfLayer (0, "X...X...X...X...", trigOnHits, 0.38f, 0.8f, 0.9f, 0, true) },
                        {}, factoryRecipe (learnReverseSwells));
    addSelfLayerPreset (t, "Reverse Octave", "Reverse +12 swells into the beats.", 16,
                        { selfLayer (12, "X...X...X...X...", trigOnHits, 0.35f, 0.85f, 0.9f, 0, true) },
                        {}, factoryRecipe (learnReverseSwells));
    addSelfLayerPreset (t, "Tape Down", "Varispeed -12 layer, lo-fi.", 16,
                        { selfLayer (-12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.4f, 0.4f, 0.6f, 0, false, warpRepitch) },
                        {}, factoryRecipe (learnGhostGroove));
    addSelfLayerPreset (t, "Tape Up Chirps", "Varispeed +12 chirps between hits.", 16,
                        { selfLayer (12, "...x...x...x..xx", trigInGaps, 0.3f, 0.85f, 0.35f, 0, false, warpRepitch) },
                        {}, factoryRecipe (learnGlitch));
    // This is the only entry at 12 steps per bar, with a 12-character pattern to match.
    addSelfLayerPreset (t, "Triplet Echoes", "+12 on a triplet grid.", 12,
                        { selfLayer (12, ".xx.xx.xx.xx", trigInGaps, 0.3f, 0.75f, 0.5f) },
                        {}, factoryRecipe (learnFifthAnswers));
    addSelfLayerPreset (t, "Shuffle Shadows", "Swung ghost copies.", 16,
                        { selfLayer (0, ".x.x.x.x.x.x.x.x", trigInGaps, 0.28f, 0.5f, 0.5f) },
                        { { "swing", 0.25f } }, factoryRecipe (learnGhostGroove));
    addSelfLayerPreset (t, "Minimal Clicks", "Tiny +12 clicks in the gaps.", 16,
                        { selfLayer (12, ".x.x.xx..x.x.x.x", trigInGaps, 0.22f, 0.95f, 0.15f) },
                        {}, factoryRecipe (learnGhostGroove));
    addSelfLayerPreset (t, "Perc Fill Ends", "Ratchet ghosts in the last beat.", 16,
                        { selfLayer (0, "............x234", trigInGaps, 0.35f, 0.7f, 0.5f) },
                        {}, factoryRecipe (learnGlitch));
    // The 32-character pattern runs at 16 steps per bar, which the name reads as two bars.
    addSelfLayerPreset (t, "Hypno Fifths 2 Bar", "+7 phrase over two bars.", 16,
                        { selfLayer (7, "x..x..x.........x..x..x...x.x.x.", trigPattern, 0.32f, 0.7f, 0.6f) },
                        {}, factoryRecipe (learnFifthAnswers));
    addSelfLayerPreset (t, "Long Notes Layer", "+12 held over 4 steps per beat.", 16,
                        { selfLayer (12, "x---x---x---x---", trigOnHits, 0.35f, 0.8f, 1) },
                        {}, factoryRecipe (learnMelodicSplit));
    // The pans reach the extremes, -1 and 1, with width set to 1.
    addSelfLayerPreset (t, "Stereo Octave Split", "+12 left / -12 right.", 16,
                        { selfLayer (12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.35f, 0.85f, 0.7f, -1),
                          selfLayer (-12, "xxxxxxxxxxxxxxxx", trigOnHits, 0.35f, 0.45f, 0.7f, 1) },
                        { { "width", 1 } }, factoryRecipe (learnUpAndDown));
}

// Adds nine entries in FactoryRecipe order, indices 111 to 119, so each recipe gets exactly one
// LEARN entry.
void addLearn (PresetTable& t)
{
    addLearnPreset (t, "Learn Accent Octaves", "Accents +12, beats -12, ghosts in the gaps.", factoryRecipe (learnAccentOctaves));
    addLearnPreset (t, "Learn Up & Down", "Every 2nd hit +12, weak hits -12, +7 answers.", factoryRecipe (learnUpAndDown));
    addLearnPreset (t, "Learn Ghost Groove", "Only fills the empty 16ths and offbeats.", factoryRecipe (learnGhostGroove));
    addLearnPreset (t, "Learn Fifth Answers", "+7 on accents, +12 on the bar's last hit.", factoryRecipe (learnFifthAnswers));
    addLearnPreset (t, "Learn Tribal", "Tom-like -5/-7 ghosts, +12 accents.", factoryRecipe (learnTribal));
    addLearnPreset (t, "Learn Harmony", "+3 / +7 / +12 harmony on what it hears.", factoryRecipe (learnHarmony));
    addLearnPreset (t, "Learn Melodic Split", "High notes +12, low notes -12 (pitch aware).", factoryRecipe (learnMelodicSplit));
    addLearnPreset (t, "Learn Glitch", "Ratchets on bar ends, +12 stutters.", factoryRecipe (learnGlitch));
    addLearnPreset (t, "Learn Reverse Swells", "Reverse swells into accents.", factoryRecipe (learnReverseSwells));
}
} // namespace

// SELF LAYER comes first (indices 71 to 110), then LEARN (111 to 119). Swapping the two calls
// would shift both runs.
void addSelfLayerAndLearnPresets (PresetTable& table)
{
    addSelfLayer (table);
    addLearn (table);
}
} // namespace pliven
