/*
 * Converts the program model to a PROGRAM value tree and back. Writing emits one LAYER child per
 * slot in slot order, then FILL, RECIPE and CLIP children, with steps and slices flattened into
 * comma-separated text. Reading walks the children by position and type, checking every number
 * through the helpers below, so any tree yields a model whose fields sit in their ranges. A
 * sample's region is read only as raw stored frames into StoredSample; the caller turns them into
 * layer frames with applyStoredRegion once the sample's length and the programRateScale factor are
 * known.
 */
#include "ProgramTree.h"
#include "TreeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace pliven
{
namespace
{
const juce::Identifier idProgram ("PROGRAM"), idLayer ("LAYER"), idLane ("LANE"), idFill ("FILL"),
    idSeg ("SEG"), idRecipe ("RECIPE"), idRule ("RULE"), idClip ("CLIP"), idNote ("NOTE");
// A tree whose property carries another name reads that field as absent and takes its default.
const juce::Identifier idStepsPerBar ("stepsPerBar"), idLength ("length"), idRate ("rate"),
    idSource ("source"), idBuiltin ("builtin"), idName ("name"), idHash ("hash"), idPath ("path"),
    idAudio ("audio"), idStart ("start"), idEnd ("end"), idBars ("bars"), idRoot ("root"),
    idSliceMode ("sliceMode"), idSliceSense ("sliceSense"), idSlices ("slices"), idSteps ("steps"),
    idCount ("count"), idOp ("op"), idA ("a"), idB ("b"), idSemis ("semis"), idSelect ("select"),
    idTrigger ("trigger"), idRat ("rat"), idProb ("prob"), idLevel ("level"), idTone ("tone"),
    idDecay ("decay"), idPan ("pan"), idReverse ("reverse"), idTape ("tape"), idBeat ("beat"),
    idDuration ("duration"), idPitch ("pitch"), idVelocity ("velocity");

//==============================================================================
// Reading numbers. A tree may come from anywhere, so every number is checked: a NaN becomes the
// field's default, an infinity the field's limit, and a field without limits takes its default
// for any number that is not finite.

/** The property as a number (texts are parsed, other types read as 0); fallback when absent. */
double number (const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
{
    // Only a missing property selects the fallback; a present one goes through juce::var's
    // conversion to double, whatever its type.
    const auto* value = tree.getPropertyPointer (id);
    return value != nullptr ? (double) *value : fallback;
}

// Only NaN takes the fallback; an infinity passes isnan and std::clamp pins it to a limit, e.g.
// +inf with high 32 gives 32.
double clamped (double value, double low, double high, double fallback)
{
    return std::clamp (std::isnan (value) ? fallback : value, low, high);
}

// For fields with no limits: NaN and both infinities all become the fallback.
double finiteOr (double value, double fallback)
{
    return std::isfinite (value) ? value : fallback;
}

/** An integer field with limits; a NaN reads as notANumber (by default the value for absent). */
int32_t clampedInt (const juce::ValueTree& tree, const juce::Identifier& id, int32_t absent, int32_t low, int32_t high)
{
    // NaN reads as the absent value, and the cast truncates toward zero, e.g. for rat: absent
    // gives 1, 2.7 gives 2, 9 gives 4, -inf gives 1.
    return (int32_t) clamped (number (tree, id, absent), low, high, absent);
}

int32_t clampedInt (const juce::ValueTree& tree, const juce::Identifier& id, int32_t absent, int32_t low, int32_t high,
                    int32_t notANumber)
{
    // For a field whose NaN value differs from its absent value, as a clip note's pitch does.
    return (int32_t) clamped (number (tree, id, absent), low, high, notANumber);
}

/** An integer field without limits of its own: kept within 32 bits. */
int32_t anyInt (const juce::ValueTree& tree, const juce::Identifier& id, int32_t absent)
{
    const double value = finiteOr (number (tree, id, absent), absent);
    // Clamping before the cast keeps the double-to-int conversion in range, e.g. 5e9 reads as
    // 2147483647.
    return (int32_t) std::clamp (value, (double) std::numeric_limits<int32_t>::min(),
                                 (double) std::numeric_limits<int32_t>::max());
}

/** A float field without limits of its own. */
float anyFloat (const juce::ValueTree& tree, const juce::Identifier& id, float absent)
{
    const double value = finiteOr (number (tree, id, absent), absent);
    const double largest = (double) std::numeric_limits<float>::max();
    // Keeps the narrowing to float in range, so a finite 1e300 reads as the largest float rather
    // than overflowing.
    return (float) std::clamp (value, -largest, largest);
}

//==============================================================================
// Texts

/** The leading decimal integer of a field (after spaces, with a sign), kept within 32 bits;
    0 when there is none. */
int32_t leadingInt (const char* begin, const char* end)
{
    // Only spaces and tabs are skipped.
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    bool negative = false;
    // At most one sign; '+' leaves the value positive.
    if (begin < end && (*begin == '-' || *begin == '+'))
        negative = (*begin++ == '-');

    int64_t value = 0;
    // Saturates at 2^32 so a long digit run cannot overflow int64; that cap lies beyond both
    // 32-bit limits, so "99999999999" gives 2147483647 and its negative gives -2147483648. The
    // first non-digit ends the number: "12abc" gives 12, "abc" gives 0.
    for (; begin < end && *begin >= '0' && *begin <= '9'; ++begin)
        value = std::min<int64_t> (value * 10 + (*begin - '0'), (int64_t) 1 << 32);

    value = negative ? -value : value;
    return (int32_t) std::clamp<int64_t> (value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

double leadingNumber (const char* begin, const char* end)
{
    // The piece is copied into a String because the range carries no terminator at its end.
    return juce::String (juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (end)).getDoubleValue();
}

/** Calls fn (begin, end) for each piece of [begin, end) between separators, at most maxPieces
    times. An empty range has no pieces. */
template <typename Fn>
void forEachPiece (const char* begin, const char* end, char separator, int maxPieces, Fn&& fn)
{
    // So an empty steps text keeps every default and an empty slices text gives no slices.
    if (begin == end)
        return;
    for (int count = 0; count < maxPieces; ++count)
    {
        // memchr is bounded by what remains, so it never reads past end.
        const char* stop = static_cast<const char*> (std::memchr (begin, separator, (size_t) (end - begin)));
        if (stop == nullptr)
        {
            // A trailing separator leaves begin at end, so the last call gets an empty piece: "a,"
            // gives "a" and "".
            fn (begin, end);
            return;
        }
        fn (begin, stop);
        // After maxPieces calls the rest is dropped: five pieces of "1:2:3:4:5:6" end at "5", and
        // "6" is ignored.
        begin = stop + 1;
    }
}

void appendInt (std::string& out, int64_t value)
{
    // 24 chars hold any int64 (at most 20 with sign), so to_chars cannot fail and result.ptr is
    // always valid.
    char buffer[24];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    out.append (buffer, result.ptr);
}

//==============================================================================
void readLayer (const juce::ValueTree& tree, LayerSlot& layer, StoredSample& stored, bool instrument)
{
    // Absent or NaN reads as an empty slot; out-of-range numbers are pinned to the first or last
    // source.
    layer.source = clampedInt (tree, idSource, sourceEmpty, sourceEmpty, sourceTrack);
    // -1 means no builtin; applyProgram takes a builtin only when this is 0 or more.
    layer.builtin = anyInt (tree, idBuiltin, -1);
    layer.name = treeText (tree[idName]);
    layer.bars = finiteOr (number (tree, idBars, 0.0), 0.0);
    layer.root = anyInt (tree, idRoot, -1);
    layer.sliceMode = clampedInt (tree, idSliceMode, 0, 0, 6);
    layer.sliceSense = (float) clamped (number (tree, idSliceSense, 0.6), 0.0, 1.0, 0.6);
    // Steps are read for every source, before the checks below can return.
    stepsFromText (treeText (tree[idSteps]), layer.steps);

    if (layer.source == sourceTrack && instrument)
        layer.source = sourceEmpty;

    // Only sample layers fill stored, so every other slot keeps an empty StoredSample.
    if (layer.source != sourceSample)
        return;

    stored.hash = treeText (tree[idHash]);
    stored.path = treeText (tree[idPath]);
    // Only binary data counts; a text or number under "audio" leaves it void, so findStoredSample
    // falls through to the path.
    if (const auto* audio = tree.getPropertyPointer (idAudio); audio != nullptr && audio->isBinaryData())
        stored.audio = *audio;
    // Raw values, possibly NaN or infinite; applyStoredRegion scales and clamps them once the
    // sample is known.
    stored.start = number (tree, idStart, 0.0);
    stored.end = number (tree, idEnd, 0.0);

    const auto slicesText = treeText (tree[idSlices]);
    const char* text = slicesText.toRawUTF8();
    // Every piece is visited, but empty ones are skipped and at most maxStoredSlices kept:
    // "100,,200," gives 100 and 200.
    forEachPiece (text, text + slicesText.getNumBytesAsUTF8(), ',', std::numeric_limits<int>::max(),
                  [&stored] (const char* begin, const char* end)
                  {
                      if (begin != end && (int) stored.slices.size() < maxStoredSlices)
                          stored.slices.push_back (leadingNumber (begin, end));
                  });
}

void readFill (const juce::ValueTree& tree, FillProgram& fill)
{
    // The reset leaves every segment without a child zeroed.
    fill = {};
    // Absent or NaN gives 0, which the clamp raises to 1, so a read fill always counts at least
    // one segment. The count is kept apart from the children, so count 3 with one child leaves
    // segments two and three at their defaults.
    fill.count = clampedInt (tree, idCount, 0, 1, maxFillSegments);
    // Children are read by position, whatever their type.
    for (int i = 0; i < tree.getNumChildren() && i < maxFillSegments; ++i)
    {
        const auto segment = tree.getChild (i);
        auto& target = fill.segments[(size_t) i];
        target.op = (uint8_t) clampedInt (segment, idOp, 0, 0, fillGlitch);
        target.a = anyFloat (segment, idA, 0.0f);
        target.b = anyFloat (segment, idB, 0.0f);
    }
}

void readRecipe (const juce::ValueTree& tree, Recipe& recipe)
{
    // The count restarts at 0 and counts the children read, so the written count property is
    // ignored and children beyond maxRecipeRules are dropped.
    recipe = {};
    for (int i = 0; i < tree.getNumChildren() && recipe.count < maxRecipeRules; ++i)
    {
        const auto source = tree.getChild (i);
        auto& rule = recipe.rules[(size_t) recipe.count++];
        rule.semis = anyInt (source, idSemis, 0);
        rule.select = anyInt (source, idSelect, 0);
        rule.trigger = anyInt (source, idTrigger, 0);
        rule.rat = clampedInt (source, idRat, 1, 1, 4); // a step sounds at most four times
        rule.prob = anyFloat (source, idProb, 0.0f);
        rule.level = anyFloat (source, idLevel, 0.0f);
        rule.tone = anyFloat (source, idTone, 0.0f);
        rule.decay = anyFloat (source, idDecay, 0.0f);
        rule.pan = anyFloat (source, idPan, 0.0f);
        // An absent property converts to false.
        rule.reverse = (bool) source[idReverse];
        rule.tape = (bool) source[idTape];
    }
}

void readClip (const juce::ValueTree& tree, GuideClip& clip)
{
    clip = {};
    // Absent or NaN gives 4 beats; others are pinned to 0.25..4096.
    clip.length = clamped (number (tree, idLength, 4.0), 0.25, 4096.0, 4.0);
    clip.name = treeText (tree[idName]);
    for (int i = 0; i < tree.getNumChildren() && (int) clip.notes.size() < maxClipNotes; ++i)
    {
        const auto source = tree.getChild (i);
        GuideNote note;
        note.beat = number (source, idBeat, 0.0);
        note.duration = number (source, idDuration, 0.0);
        // Skipped notes do not count toward maxClipNotes; !(duration > 0.0) also drops zero and
        // negative lengths, while a negative beat is kept.
        if (! std::isfinite (note.beat) || ! std::isfinite (note.duration) || ! (note.duration > 0.0))
            continue;
        // Absent reads as 0; NaN takes a default note's pitch.
        note.pitch = clampedInt (source, idPitch, 0, 0, noPitch, GuideNote {}.pitch);
        // Absent reads as 0 and rises to 0.01; only NaN gives 0.8.
        note.velocity = (float) clamped (number (source, idVelocity, 0.0), 0.01, 1.0, 0.8);
        // The channel is not stored, so each restored note is on channel 1.
        note.channel = 1;
        clip.notes.push_back (note);
    }
}
} // namespace

//==============================================================================
juce::String stepsToText (const StepArray& steps)
{
    std::string text;
    // An estimate of one step's text, to spare reallocations.
    text.reserve (steps.size() * 14);
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& step = steps[i];
        if (i > 0)
            text += ',';
        text += step.on != 0 ? '1' : '0';
        text += ':';
        appendInt (text, step.length);
        text += ':';
        appendInt (text, step.ratchet);
        text += ':';
        char buffer[64];
        // Three fixed decimals, e.g. on, length 2, ratchet 1, velocity 0.8, pitch -3 writes
        // "1:2:1:0.800:-3". If the conversion fails the field is left empty.
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), (double) step.velocity,
                                           std::chars_format::fixed, 3);
        text.append (buffer, result.ec == std::errc() ? result.ptr : buffer);
        text += ':';
        appendInt (text, step.pitch);
    }
    return juce::String (text);
}

void stepsFromText (const juce::String& text, StepArray& steps)
{
    // Every step starts at its default; only steps present in the text are overwritten, and pieces
    // beyond maxSteps are dropped.
    steps.fill (Step {});
    const char* begin = text.toRawUTF8();
    int index = 0;
    forEachPiece (begin, begin + text.getNumBytesAsUTF8(), ',', maxSteps,
                  [&steps, &index] (const char* tokenBegin, const char* tokenEnd)
                  {
                      // Missing fields read as 0 and then take their clamps.
                      int32_t ints[5] = {};
                      double velocity = 0.0;
                      int field = 0;
                      forEachPiece (tokenBegin, tokenEnd, ':', 5,
                                    [&] (const char* b, const char* e)
                                    {
                                        // Only the fourth field is a real number; the others parse
                                        // as integers, so a length of "2.9" reads as 2.
                                        if (field == 3)
                                            velocity = leadingNumber (b, e);
                                        else
                                            ints[field] = leadingInt (b, e);
                                        ++field;
                                    });

                      auto& step = steps[(size_t) index++];
                      // E.g. "1:20" gives on, length 16, ratchet 1, velocity 0.05 (a missing 0
                      // clamped up) and pitch 0.
                      step.on = ints[0] != 0 ? 1 : 0;
                      step.length = (uint8_t) std::clamp (ints[1], 1, 16);
                      step.ratchet = (uint8_t) std::clamp (ints[2], 1, 4);
                      step.velocity = (float) clamped (velocity, 0.05, 1.0, 0.8);
                      step.pitch = (int8_t) std::clamp (ints[4], -24, 24);
                  });
}

juce::ValueTree writeProgramTree (const ProgramModel& model, double rate,
                                  const std::array<SampleReference, numSlots>& samples)
{
    juce::ValueTree program (idProgram);
    program.setProperty (idStepsPerBar, model.pattern.stepsPerBar, nullptr);
    program.setProperty (idLength, model.pattern.length, nullptr);
    // The rate lets readProgramTree and programRateScale convert the stored frames to the rate at
    // restore time.
    program.setProperty (idRate, rate, nullptr);

    // One LAYER per slot in slot order; the reader fills slots by position, so this order is the
    // mapping.
    for (size_t slot = 0; slot < model.layers.size(); ++slot)
    {
        const auto& layer = model.layers[slot];
        const auto& sample = samples[slot];
        juce::ValueTree tree (idLayer);
        tree.setProperty (idSource, layer.source, nullptr);
        tree.setProperty (idBuiltin, layer.builtin, nullptr);
        tree.setProperty (idName, layer.name, nullptr);
        // Hash and path only accompany a held sample; otherwise a layer's remembered path is
        // written, so a layer restored without its file saves the same path again.
        if (sample.present)
        {
            tree.setProperty (idHash, sample.hash, nullptr);
            tree.setProperty (idPath, sample.path, nullptr);
            // Audio is embedded only when the reference carries a non-empty block, which
            // sampleReferences gives only when embedding.
            if (sample.audio != nullptr && ! sample.audio->isEmpty())
                tree.setProperty (idAudio, juce::var (*sample.audio), nullptr);
        }
        else if (layer.path.isNotEmpty())
        {
            tree.setProperty (idPath, layer.path, nullptr);
        }
        // A region belongs to a sample: a slot without one reads back as 0 to 0 whatever is
        // stored, so it is stored as that and a restored state saves the same block again (a
        // layer made the track keeps its old region in the model, unused).
        tree.setProperty (idStart, sample.present ? layer.start : 0, nullptr);
        tree.setProperty (idEnd, sample.present ? layer.end : 0, nullptr);
        tree.setProperty (idBars, layer.bars, nullptr);
        tree.setProperty (idRoot, layer.root, nullptr);
        tree.setProperty (idSliceMode, layer.sliceMode, nullptr);
        tree.setProperty (idSliceSense, (double) layer.sliceSense, nullptr);

        std::string slices;
        for (size_t i = 0; i < layer.slices.size(); ++i)
        {
            if (i > 0)
                slices += ',';
            // Slices are written as whole frames; the reader parses them back as doubles in stored
            // frames.
            appendInt (slices, layer.slices[i]);
        }
        tree.setProperty (idSlices, juce::String (slices), nullptr);
        tree.setProperty (idSteps, stepsToText (layer.steps), nullptr);
        program.appendChild (tree, nullptr);
    }

    juce::ValueTree fill (idFill);
    fill.setProperty (idCount, model.fill.count, nullptr);
    // The count is written unchanged, but only clamp(count, 0, maxFillSegments) segments are
    // written.
    for (int i = 0; i < std::clamp (model.fill.count, 0, maxFillSegments); ++i)
    {
        const auto& segment = model.fill.segments[(size_t) i];
        juce::ValueTree tree (idSeg);
        tree.setProperty (idOp, (int) segment.op, nullptr);
        tree.setProperty (idA, (double) segment.a, nullptr);
        tree.setProperty (idB, (double) segment.b, nullptr);
        fill.appendChild (tree, nullptr);
    }
    program.appendChild (fill, nullptr);

    juce::ValueTree recipe (idRecipe);
    // Written for completeness; readRecipe counts children instead.
    recipe.setProperty (idCount, model.recipe.count, nullptr);
    for (int i = 0; i < std::clamp (model.recipe.count, 0, maxRecipeRules); ++i)
    {
        const auto& rule = model.recipe.rules[(size_t) i];
        juce::ValueTree tree (idRule);
        tree.setProperty (idSemis, rule.semis, nullptr);
        tree.setProperty (idSelect, rule.select, nullptr);
        tree.setProperty (idTrigger, rule.trigger, nullptr);
        tree.setProperty (idRat, rule.rat, nullptr);
        tree.setProperty (idProb, (double) rule.prob, nullptr);
        tree.setProperty (idLevel, (double) rule.level, nullptr);
        tree.setProperty (idTone, (double) rule.tone, nullptr);
        tree.setProperty (idDecay, (double) rule.decay, nullptr);
        tree.setProperty (idPan, (double) rule.pan, nullptr);
        tree.setProperty (idReverse, rule.reverse, nullptr);
        tree.setProperty (idTape, rule.tape, nullptr);
        recipe.appendChild (tree, nullptr);
    }
    program.appendChild (recipe, nullptr);

    juce::ValueTree clip (idClip);
    clip.setProperty (idLength, model.clip.length, nullptr);
    clip.setProperty (idName, model.clip.name, nullptr);
    // The channel is not written; readClip sets every note to channel 1.
    for (const auto& note : model.clip.notes)
    {
        juce::ValueTree tree (idNote);
        tree.setProperty (idBeat, note.beat, nullptr);
        tree.setProperty (idDuration, note.duration, nullptr);
        tree.setProperty (idPitch, note.pitch, nullptr);
        tree.setProperty (idVelocity, (double) note.velocity, nullptr);
        clip.appendChild (tree, nullptr);
    }
    program.appendChild (clip, nullptr);
    return program;
}

ProgramRead readProgramTree (const juce::ValueTree& program, bool instrument)
{
    ProgramRead read;
    auto& model = read.model;
    // Absent or NaN gives 16 for both; steps per bar are kept to 4..32 and length to 1..maxSteps.
    model.pattern.stepsPerBar = clampedInt (program, idStepsPerBar, 16, 4, 32);
    model.pattern.length = clampedInt (program, idLength, 16, 1, maxSteps);

    const double rate = number (program, idRate, 0.0);
    // 0 when absent, non-finite, zero or negative, which programRateScale treats as 1.
    read.storedRate = std::isfinite (rate) && rate > 0.0 ? rate : 0.0;

    size_t slot = 0;
    // Children are handled by position and type: LAYER and LANE share one slot counter, unknown
    // types are ignored, and a repeated FILL, RECIPE or CLIP replaces the earlier one because each
    // reader resets its record.
    for (const auto& child : program)
    {
        if (child.hasType (idLayer))
        {
            // LAYERs beyond numSlots are ignored without moving the counter.
            if (slot < (size_t) numSlots)
            {
                readLayer (child, model.layers[slot], read.stored[slot], instrument);
                ++slot;
            }
        }
        else if (child.hasType (idLane))
        {
            // A LANE carries steps only, and only for the first numSoundLayers slots.
            if (slot < (size_t) numSoundLayers)
                stepsFromText (treeText (child[idSteps]), model.layers[slot++].steps);
        }
        else if (child.hasType (idFill))
        {
            readFill (child, model.fill);
        }
        else if (child.hasType (idRecipe))
        {
            readRecipe (child, model.recipe);
        }
        else if (child.hasType (idClip))
        {
            readClip (child, model.clip);
        }
    }
    return read;
}

double programRateScale (double storedRate, double currentRate)
{
    // E.g. stored 44100 at current 48000 gives 1.0884; a stored rate at or below 1000, NaN or
    // infinite, or an unusable current rate, gives 1.
    if (! (storedRate > 1000.0) || ! std::isfinite (storedRate) || ! (currentRate > 0.0) || ! std::isfinite (currentRate))
        return 1.0;
    return currentRate / storedRate;
}

void applyStoredRegion (LayerSlot& layer, const StoredSample& stored, int frames, double scale)
{
    // A negative length counts as 0.
    frames = std::max (frames, 0);
    // E.g. start 22050 stored at 44100 and restored at 48000 gives 24000; NaN gives 0, and each
    // value is pinned to 0..highest.
    const auto frameAt = [scale] (double value, int highest)
    {
        const double scaled = std::round (value * scale); // halves away from zero
        return (int32_t) clamped (scaled, 0.0, (double) std::max (highest, 0), 0.0);
    };

    // The start stops at the last frame, the end at one past it.
    layer.start = frameAt (stored.start, frames - 1);
    layer.end = frameAt (stored.end, frames);
    // A region of 8 frames or fewer, or a reversed one, becomes the whole sample: start 100 and
    // end 108 give 0 to frames; with 0 frames both are 0.
    if (layer.end <= layer.start + 8)
    {
        layer.start = 0;
        layer.end = frames;
    }

    // Slices are replaced, clamped like the start, and kept in stored order with any duplicates.
    layer.slices.clear();
    layer.slices.reserve (stored.slices.size());
    for (const double slice : stored.slices)
        layer.slices.push_back (frameAt (slice, frames - 1));
}
} // namespace pliven
