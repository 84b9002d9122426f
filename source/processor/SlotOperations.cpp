/*
 * Loads, clears and edits the model's slots and the guide clip, and writes built-in rhythms and
 * LEARN takes into layer patterns. Each slot has a generation counter that is bumped before any
 * change; a background load carries the value it was started with, and applyFinishedLoads drops
 * any result whose generation is no longer current. Model fields are changed under modelMutex,
 * either directly or through editLayer/editPattern, and editAsOneStep or beginEdit/endEdit group
 * related changes into one undo step. Direct changes are followed by publishSnapshot and/or
 * publishClip so the audio thread sees them.
 */
#include "PlivenProcessor.h"

#include "AudioFileTypes.h"
#include "BuiltinRhythms.h"
#include "LoadJob.h"
#include "MidiImport.h"
#include "PatternText.h"
#include "SampleData.h"

#include <cmath>
#include <thread>

namespace
{
// Parameter IDs number layers from 1: slot 0 with "trig" gives "l1trig".
juce::String layerParamId (int slot, const char* key)
{
    return "l" + juce::String (slot + 1) + key;
}

// A non-finite tempo gives the floor; otherwise the tempo is raised to at least the floor, so NaN
// gives 20 and 12 gives 20.
double currentTempo (const pliven::Engine& engine, double floor)
{
    const double tempo = engine.tempo.load();
    return std::isfinite (tempo) ? juce::jmax (floor, tempo) : floor;
}

juce::String noteName (int note)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (note < 0)
        return "?";
    // The octave is note / 12 - 2, so 60 gives "C3" and 0 gives "C-2".
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}

juce::String keyText (int key)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (key < 0)
        return "?";
    // Keys 0–11 are major and 12 and up are minor, both named modulo 12: 21 gives "A minor".
    return juce::String (names[key % 12]) + (key >= 12 ? " minor" : " major");
}

juce::String generalNumber (double value)
{
    char text[64];
    // %g drops trailing zeros, so 2.0 prints "2" and 1.5 prints "1.5".
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

int roundHalfAway (double value)
{
    // std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return (int) std::round (value);
}
} // namespace

//==============================================================================
void PlivenProcessor::startLoadJob (int slot, int gen, const juce::File& file, std::shared_ptr<pliven::SampleData> recreateFrom)
{
    pliven::LoadJob::Request request;
    request.slot = slot;
    request.generation = gen;
    request.file = file;
    request.recreateFrom = std::move (recreateFrom);
    request.tempo = currentTempo (engine, 20.0);
    // Only a fresh load into a sound layer renders a shift bank. A rate-change recreation does
    // not.
    request.renderBank = request.recreateFrom == nullptr && slot < pliven::numSoundLayers;

    // The job is counted before it is queued, so waitForLoads sees it from the moment it is
    // queued.
    loadInbox->pending.fetch_add (1);
    pool.addJob (new pliven::LoadJob (std::move (request), sampleCache, loadInbox), true);
}

void PlivenProcessor::loadFile (int slot, const juce::File& file)
{
    // The unsigned cast also rejects negative slots, leaving 0–4.
    if ((unsigned) slot > 4u)
        return;

    const auto index = (size_t) slot;
    // The new value tags this load; any earlier load still running for the slot becomes stale.
    const int gen = generation[index].fetch_add (1) + 1;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        auto& layer = layers[index];
        // A slot that already holds a sample keeps its name until the new one arrives; an empty
        // slot shows the file name at once.
        if (layer.sample == nullptr)
        {
            // Remember what the slot showed before its first pending load, in case it fails.
            if (! layer.loading)
                nameBeforeLoad[index] = layer.name;
            layer.name = file.getFileNameWithoutExtension();
        }
        layer.loading = true;
    }
    setStatus ("Analysing " + file.getFileName() + "...");
    startLoadJob (slot, gen, file, nullptr);
}

bool PlivenProcessor::loadFileSync (int slot, const juce::File& file)
{
    if ((unsigned) slot > 4u)
        return false;

    const int gen = generation[(size_t) slot].fetch_add (1) + 1;
    juce::String message;
    // The cache is looked up by file hash first; on a miss the file is decoded on the calling
    // thread.
    auto sample = cacheLookup (pliven::LoadJob::fileHash (file));
    if (sample == nullptr)
        sample = pliven::LoadJob::decodeSafely (file, sampleCache->rate(), currentTempo (engine, 20.0), message);

    const bool made = sample != nullptr;
    // This runs even when decoding failed, passing the null sample and the decoder's message.
    applyLoadedSample (slot, std::move (sample), true, message, gen);
    return made;
}

void PlivenProcessor::waitForLoads()
{
    // This polls every 2 ms until no load is pending. serviceNonRealtime then applies the finished
    // results.
    while (loadInbox->pending.load() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    serviceNonRealtime();
}

void PlivenProcessor::loadBuiltin (int slot, int builtinIndex)
{
    if (auto sample = builtinSample (builtinIndex))
        applyLoadedSample (slot, std::move (sample), true, {});
}

void PlivenProcessor::setSelf (int slot)
{
    // Only layers 0–3 can be the track itself, and never in instrument mode.
    if (isInstrument || (unsigned) slot > 3u)
        return;

    // Bumping the generation discards a load still running for this slot when it finishes.
    generation[(size_t) slot].fetch_add (1);
    editAsOneStep ("Edit layer", [this, slot]
    {
        editLayer (slot, [] (Layer& layer) { pliven::makeTrackItself (layer); }, false);
        setParamValue (layerParamId (slot, "on"), 1.0f);
    });
    setStatus ("Layer " + juce::String (slot + 1) + " is the track itself: it re-plays its own hits (transpose it with PITCH).");
}

void PlivenProcessor::clearSlot (int slot)
{
    if ((unsigned) slot > 4u)
        return;

    // Bumping the generation makes any pending load for this slot stale, so it cannot refill the
    // cleared slot.
    generation[(size_t) slot].fetch_add (1);
    // Clearing the guide audio slot takes its hits with it, in the same step: a redo of the
    // clear must not bring the hits back without the audio.
    beginEdit();
    editLayer (slot, [] (Layer& layer)
    {
        // Everything but the steps returns to its default, so the slot's pattern survives the
        // clear.
        Layer cleared;
        cleared.steps = layer.steps;
        layer = std::move (cleared);
    }, false);

    if (slot == pliven::guideClipSlot)
    {
        pliven::GuideClip empty;
        {
            const std::lock_guard<std::mutex> lock (modelMutex);
            guideClip = empty;
        }
        publishClip();
    }
    endEdit ("Edit layer", false);
}

void PlivenProcessor::reslice (int slot)
{
    const auto slices = computeSlices (copyLayer (juce::jlimit (0, 4, slot)));
    if ((unsigned) slot > 4u)
        return;

    editLayer (slot, [&slices] (Layer& layer) { layer.slices.assign (slices.begin(), slices.end()); }, true);
}

void PlivenProcessor::applyRhythm (int layerIndex, int rhythm)
{
    const auto& library = pliven::builtinRhythms();
    if (rhythm < 0 || rhythm >= (int) library.size() || (unsigned) layerIndex > 3u)
        return;

    const auto& row = library[(size_t) rhythm];
    pliven::StepArray rowSteps {};
    // count is at least 1, even for a row that parses to no steps.
    const int count = juce::jmax (1, pliven::parsePattern (row.pattern, rowSteps));

    // This clears the target layer's steps, regrids all layers when needed, then writes the row
    // repeated over the pattern length.
    const auto writeRhythm = [&] (pliven::Pattern& pat, std::array<Layer, pliven::numSlots>& slots, pliven::FillProgram&)
    {
        auto& target = slots[(size_t) layerIndex].steps;
        target = {};

        int P = pat.stepsPerBar;
        const int R = row.stepsPerBar;
        int length = juce::jlimit (1, pliven::maxSteps, pat.length);

        // A rhythm that does not fit the pattern's grid moves every layer onto the rhythm's grid.
        if (P != R && R > 0 && (P * count) % R != 0)
        {
            const int bars = juce::jmax (1, length / juce::jmax (1, P));
            for (auto& slotLayer : slots)
            {
                pliven::StepArray moved {};
                for (int i = 0; i < length; ++i)
                {
                    const auto& old = slotLayer.steps[(size_t) i];
                    if (! old.on)
                        continue;
                    // Step i moves to round(R * i / P): with 16 to 12, step 4 lands on 3 and step
                    // 2 on round(1.5) = 2. When two steps land on one index, the later one wins.
                    const int k = roundHalfAway ((double) R * i / (double) juce::jmax (1, P));
                    if (k < pliven::maxSteps)
                        moved[(size_t) k] = old;
                }
                slotLayer.steps = moved;
            }
            P = R;
            pat.stepsPerBar = R;
            // The bar count is kept: a 32-step pattern on 16 is 2 bars, giving 24 steps on 12.
            length = juce::jmin (pliven::maxSteps, bars * R);
        }

        // x is pattern steps per row step, and S is the row's span on the pattern grid. With P =
        // 16, R = 8 and count = 8, x = 2 and S = 16.
        const double x = (double) P / (double) juce::jmax (1, R);
        const int S = juce::jmax (1, roundHalfAway (count * x));
        if (length < S)
        {
            const int grid = juce::jmax (1, P);
            // The length is rounded up to whole bars to hold S: S = 24 on a 16 grid gives 32.
            length = juce::jmin (pliven::maxSteps, ((S + grid - 1) / grid) * grid);
        }
        pat.length = length;

        for (int i = 0; i < length; ++i)
        {
            // Pattern step i takes row step (i % S) / x only when that is whole. With x = 2, i = 2
            // takes row step 1 and odd i is skipped.
            const double j = (double) (i % S) / x;
            const int k = roundHalfAway (j);
            if (std::abs (j - k) > 1e-6 || k >= count || k < 0)
                continue;
            const auto& source = rowSteps[(size_t) k];
            if (! source.on)
                continue;
            auto& step = target[(size_t) i];
            step = source;
            // Note lengths scale by the same ratio and stay within 1–16.
            step.length = (uint8_t) juce::jlimit (1, 16, roundHalfAway (source.length * x));
        }
    };

    // The pattern and the layer's switch to Pattern are one step.
    editAsOneStep ("Edit pattern", [&]
    {
        editPattern (writeRhythm, false);
        const auto trigId = layerParamId (layerIndex, "trig");
        const float trig = getParamValue (trigId);
        // Only values 0 and 1 switch to Pattern (2); any other trigger value is left as it is.
        if (trig == 0.0f || trig == 1.0f)
            setParamValue (trigId, 2.0f);
    });

    setStatus ("Layer " + juce::String (layerIndex + 1) + " rhythm: " + juce::String (row.name));
}

//==============================================================================
bool PlivenProcessor::loadGuide (const juce::File& file)
{
    if (isMidiFile (file))
    {
        pliven::GuideClip imported;
        const auto result = pliven::importMidiClip (file, imported);
        if (result.failed())
        {
            setStatus (result.getErrorMessage());
            return false;
        }

        // The bump discards an audio load still pending for the guide slot, which is then emptied,
        // so the MIDI clip replaces any audio guide.
        generation[(size_t) pliven::guideClipSlot].fetch_add (1);
        {
            const std::lock_guard<std::mutex> lock (modelMutex);
            guideClip.notes = imported.notes;
            guideClip.length = imported.length;
            guideClip.name = imported.name;
            layers[(size_t) pliven::guideClipSlot] = Layer {};
        }
        publishClip();
        publishSnapshot();
        setStatus ("Guide: \"" + imported.name + "\" (" + juce::String ((int) imported.notes.size())
                   + " notes). The layers follow it in time with the song.");
        return true;
    }

    if (isAudioFile (file))
    {
        // An audio guide is decoded synchronously, like loadFileSync.
        const int gen = generation[(size_t) pliven::guideClipSlot].fetch_add (1) + 1;
        juce::String message;
        auto sample = cacheLookup (pliven::LoadJob::fileHash (file));
        if (sample == nullptr)
            sample = pliven::LoadJob::decodeSafely (file, sampleCache->rate(), currentTempo (engine, 20.0), message);

        if (sample == nullptr)
        {
            setStatus (message.isNotEmpty() ? message : "Cannot read " + file.getFileName());
            return false;
        }
        // A guide without detected onsets is refused, since the layers follow its hits.
        if (sample->onsets.empty())
        {
            setStatus ("No hits found in " + file.getFileName() + ".");
            return false;
        }
        applyLoadedSample (pliven::guideClipSlot, std::move (sample), false, message, gen);
        return true;
    }

    setStatus ("Drop a MIDI or audio clip.");
    return false;
}

void PlivenProcessor::removeGuide()
{
    // Any pending load into the guide slot is discarded along with the clip and the slot's layer.
    generation[(size_t) pliven::guideClipSlot].fetch_add (1);
    pliven::GuideClip empty;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        guideClip = empty;
        layers[(size_t) pliven::guideClipSlot] = Layer {};
    }
    publishClip();
    publishSnapshot();
    setStatus ("Guide clip removed.");
}

//==============================================================================
void PlivenProcessor::armLearn (int layerIndex)
{
    pliven::LearnCapture unread;
    // Captures left in the ring from before are drained so they cannot join this take.
    while (engine.learnRing.pop (unread))
    {
    }

    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        learnCaptures.clear();
        learnLayer = juce::jlimit (0, 3, layerIndex);
    }
    // The done flag is cleared before arming, so a flag left from an earlier take cannot end this
    // one at once.
    engine.learnDone.store (false);
    engine.learnState.store (1);
    setStatus ("LEARN armed: listening to the guide from the next pattern start...");
}

void PlivenProcessor::writeLearnPattern (Layer& layer, const std::vector<pliven::LearnCapture>& captures, float referenceNote)
{
    layer.steps = {};
    for (const auto& capture : captures)
    {
        // Captures outside the step range are skipped; a later capture on the same step replaces
        // the earlier one.
        if (capture.step < 0 || capture.step >= pliven::maxSteps)
            continue;

        pliven::Step step;
        step.on = 1;
        step.length = 1;
        step.ratchet = 1;
        // Strength 0 maps to velocity 0.4 and strength 1 to 1.0.
        step.velocity = juce::jlimit (0.4f, 1.0f, 0.6f * capture.strength + 0.4f);
        if (capture.note >= 0.0f && referenceNote >= 0.0f)
            step.pitch = (int8_t) juce::jlimit (-24, 24, (int) std::nearbyint (capture.note - referenceNote));
        layer.steps[(size_t) capture.step] = step;
    }
}

//==============================================================================
juce::String PlivenProcessor::describeLayer (int slot) const
{
    const auto layer = copyLayer (juce::jlimit (0, 4, slot));

    if (layer.loading)
        return "Analysing " + layer.name + "...";
    if (layer.source == pliven::sourceTrack)
        return "The track itself";

    if (layer.sample == nullptr)
        return layer.path.isEmpty() ? juce::String() : "Missing: " + juce::File::createFileWithoutCheckingPath (layer.path).getFileName();

    const auto& sample = *layer.sample;
    juce::StringArray parts;

    if (sample.oneShot)
    {
        parts.add ("one-shot");
    }
    else
    {
        double c = 0.0;
        // A positive layer bars value wins, 0 defers to the sample's detected bars, and negative
        // falls through to the phrase length. 0.5 shows "0.50 bars" and 2 shows "2 bars"; the bpm
        // appears only when the bars come from the sample.
        if (layer.bars > 0.0)
            c = layer.bars;
        else if (layer.bars == 0.0 && sample.bars > 0.0)
            c = sample.bars;

        if (c > 0.0)
        {
            juce::String text = c < 1.0 ? juce::String (c, 2) : generalNumber (c);
            text << (c == 1.0 ? " bar" : " bars");
            if (layer.bars == 0.0 && sample.bpm > 0.0)
                text << " @ " << juce::String (sample.bpm, 1);
            parts.add (text);
        }
        else
        {
            // A zero rate shows the phrase as 0.0 s rather than dividing by zero.
            const double seconds = sample.rate > 0.0 ? sample.frames / sample.rate : 0.0;
            parts.add ("phrase " + juce::String (seconds, 1) + " s");
        }
    }

    int rootNote = -1;
    // The layer's own root wins, then the detected pitch rounded to a note; with neither, the
    // layer reads as unpitched.
    if (layer.root >= 0)
        rootNote = layer.root;
    else if (sample.rootPitch >= 0.0f)
        rootNote = (int) std::nearbyint (sample.rootPitch);
    parts.add (rootNote >= 0 ? "root " + noteName (rootNote) : juce::String ("unpitched"));

    // A key is shown only for loops, never for one-shots.
    if (sample.key >= 0 && ! sample.oneShot)
        parts.add (keyText (sample.key));

    // The parts are joined with a middle dot spaced on both sides.
    return parts.joinIntoString (juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")));
}

bool PlivenProcessor::isAudioFile (const juce::File& file)
{
    return file.hasFileExtension (pliven::audioFileExtensions);
}

bool PlivenProcessor::isMidiFile (const juce::File& file)
{
    return file.hasFileExtension ("mid;midi");
}
