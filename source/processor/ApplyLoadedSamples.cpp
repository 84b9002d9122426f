/*
 * Takes a decoded sample into a layer slot and keeps the slot's derived state in step with it.
 * Each write to the model runs under the model lock, and only while the slot's generation still
 * matches the one the load started with, so a restore that raised it wins. After the sample is
 * held, its slices are computed from a copy outside the lock, a new layer may get its parameters
 * from the analysis, and the guide slot also becomes a note clip. Built-in sounds are rendered per
 * index, and per tempo for loops, and kept in the sample cache. Held samples are rebuilt at the
 * cache's current rate with their frame positions rescaled.
 */
#include "PlivenProcessor.h"

#include "BuiltinSounds.h"
#include "LoadJob.h"
#include "SampleAnalysis.h"
#include "SampleData.h"
#include "SampleDecoding.h"
#include "Slices.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::String layerParamId (int slot, const char* key)
{
    // Builds a layer parameter ID from a zero-based slot: slot 0 with "on" gives "l1on".
    return "l" + juce::String (slot + 1) + key;
}

juce::String emDashSeparator()
{
    // Used between the sample name and the layer description in the status line.
    return juce::String (juce::CharPointer_UTF8 ("  \xe2\x80\x94  "));
}
} // namespace

//==============================================================================
void PlivenProcessor::applyLoadedSample (int slot, std::shared_ptr<pliven::SampleData> sample,
                                         bool autoConfiguration, juce::String message)
{
    // Takes the slot's generation as it is now, so the writes are dropped only if the generation
    // changes after this read.
    if (juce::isPositiveAndBelow (slot, pliven::numSlots))
        applyLoadedSample (slot, std::move (sample), autoConfiguration, std::move (message), generation[(size_t) slot].load());
}

bool PlivenProcessor::writeIfCurrent (size_t slot, int expectedGeneration, const std::function<void()>& write)
{
    // A restore on a host thread raises every generation under this lock before it swaps the
    // model in, so a write that still sees the expected generation lands before the restore.
    const std::lock_guard<std::mutex> lock (modelMutex);
    if (generation[slot].load() != expectedGeneration)
        return false;
    // Runs while the lock is held, so the write must not take modelMutex itself; it is a plain
    // std::mutex.
    write();
    return true;
}

void PlivenProcessor::applyLoadedSample (int slot, std::shared_ptr<pliven::SampleData> sample,
                                         bool autoConfiguration, juce::String message, int expectedGeneration)
{
    if (! juce::isPositiveAndBelow (slot, pliven::numSlots))
        return;

    const auto index = (size_t) slot;

    if (sample == nullptr)
    {
        // A null sample is a failed load: only the loading flag and the name change, and the
        // failure is reported only if the slot was not replaced meanwhile.
        const bool current = writeIfCurrent (index, expectedGeneration, [&]
        {
            auto& layer = layers[index];
            // A failed load into a slot without a sample gives back the name it showed before.
            if (layer.loading && layer.sample == nullptr)
                layer.name = nameBeforeLoad[index];
            layer.loading = false;
        });
        if (current)
            setStatus (message.isNotEmpty() ? message : juce::String ("Could not load the sample."));
        return;
    }

    // The guide is followed through its hits: audio in which none are heard changes nothing.
    if (slot == pliven::guideClipSlot && sample->onsets.empty())
    {
        // The file name when the sample has a path, else the sample's own name.
        const auto fileName = sample->path.isNotEmpty() ? juce::File (sample->path).getFileName() : sample->name;
        // Goes through the failure path, so the slot is left as a failed load would leave it.
        applyLoadedSample (slot, nullptr, false, "No hits found in " + fileName + ".", expectedGeneration);
        return;
    }

    // Cached before any generation check, so a load that loses to a restore still leaves its
    // decoded sample in the cache.
    cacheInsert (sample);
    // The hold, the slicing, the auto-configuration and the guide clip below make one undo step.
    beginUndoStep ("Load sample");
    beginEdit();

    bool firstSample = true;
    bool current = writeIfCurrent (index, expectedGeneration, [&]
    {
        auto& layer = layers[index];
        // A slot counts as new when it held no sample and no remembered path; only then does
        // autoConfigure overwrite the layer's parameters, so loading over an existing sample keeps
        // the user's settings.
        firstSample = ! (layer.source == pliven::sourceSample && (layer.sample != nullptr || layer.path.isNotEmpty()));

        holdNewSample (layer, sample);
        layer.loading = false;
    });

    if (current)
    {
        // Computed from a copy so the work does not hold the model lock, then written back under a
        // second generation check.
        const auto slices = computeSlices (copyLayer (slot));
        current = writeIfCurrent (index, expectedGeneration, [&] { layers[index].slices.assign (slices.begin(), slices.end()); });
    }

    if (current && autoConfiguration && firstSample)
        autoConfigure (slot, *sample);

    if (current && slot == pliven::guideClipSlot)
    {
        // Built from the analysis before the lock; only the copy into guideClip is under the
        // check.
        auto clip = guideClipFromSample (*sample);
        current = writeIfCurrent (index, expectedGeneration, [&]
        {
            guideClip.notes = clip.notes;
            guideClip.length = clip.length;
            guideClip.name = clip.name;
        });
        if (current)
            publishClip();
    }

    // A restore replaced the slot meanwhile: what it published stands, and the open edit sees
    // the restore and records nothing.
    if (! current)
    {
        endEdit ("Load sample", true);
        return;
    }

    // Published once, after all writes, so one snapshot carries the new sample together with its
    // slices.
    publishSnapshot();
    endEdit ("Load sample", true);

    if (slot == pliven::guideClipSlot)
    {
        setStatus ("Guide: " + sample->name + " (" + juce::String ((int) sample->onsets.size()) + " hits, "
                   + describeLayer (slot) + "). The layers follow it.");
    }
    else
    {
        setStatus ((message.isNotEmpty() ? message + "  " : juce::String())
                   + "Layer " + juce::String (slot + 1) + ": " + sample->name + emDashSeparator() + describeLayer (slot));
    }
}

// Resets the region to the whole sample and clears path, bars and root, so nothing of the previous
// sample's setup carries over; steps, slices and the loading flag are left as they are.
void PlivenProcessor::holdNewSample (Layer& layer, const std::shared_ptr<pliven::SampleData>& sample)
{
    layer.source = pliven::sourceSample;
    layer.sample = sample;
    // The built-in index is read from the cache hash: "builtin:3:120.00" gives 3, since
    // getIntValue stops at the first non-digit.
    layer.builtin = sample->builtin ? sample->hash.fromFirstOccurrenceOf ("builtin:", false, false).getIntValue() : -1;
    layer.name = sample->name;
    layer.path = {};
    layer.start = 0;
    layer.end = sample->frames;
    layer.bars = 0.0;
    layer.root = -1;
    layer.sliceSense = 0.6f;
    // Three or more onsets pick mode 0, detected slices; otherwise a one-shot gets mode 6, one
    // slice from the start, and anything else mode 2, the grid with step 0.5.
    layer.sliceMode = sample->onsets.size() >= 3 ? 0 : (sample->oneShot ? 6 : 2);
}

void PlivenProcessor::autoConfigure (int slot, const pliven::SampleData& sample)
{
    // Slots at or past numSoundLayers have no layer parameters here and are skipped.
    if (! juce::isPositiveAndBelow (slot, pliven::numSoundLayers))
        return;

    const bool freeLoop = sample.beatLoop && sample.bars > 0.0;
    setParamValue (layerParamId (slot, "on"), 1.0f);
    setParamValue (layerParamId (slot, "trig"), freeLoop ? 0.0f : 1.0f);
    setParamValue (layerParamId (slot, "play"), 0.0f);
    setParamValue (layerParamId (slot, "warp"), 0.0f);
    // notes follows whether a root pitch was found; fold is on for all but one-shots; key only for
    // a non-one-shot sample with a detected key.
    setParamValue (layerParamId (slot, "notes"), sample.rootPitch >= 0.0f ? 1.0f : 0.0f);
    setParamValue (layerParamId (slot, "fold"), sample.oneShot ? 0.0f : 1.0f);
    setParamValue (layerParamId (slot, "key"), (! sample.oneShot && sample.key >= 0) ? 1.0f : 0.0f);
    setParamValue (layerParamId (slot, "reverse"), 0.0f);
    setParamValue (layerParamId (slot, "start"), 0.0f);
    setParamValue (layerParamId (slot, "band"), 0.0f);
    setParamValue (layerParamId (slot, "order"), 0.0f);
}

//==============================================================================
std::vector<int> PlivenProcessor::computeSlices (const Layer& layer) const
{
    if (layer.sample == nullptr)
        return {};

    const auto& sample = *layer.sample;
    const int frames = sample.frames;
    // Clamps the region so it spans at least minRegionFrames where the sample allows; with fewer
    // frames than that, s is 0 and e is frames.
    const int s = juce::jlimit (0, juce::jmax (0, frames - pliven::minRegionFrames), layer.start);
    const int e = juce::jmin (juce::jmax (layer.end, s + pliven::minRegionFrames), frames);
    bool tempoLocked = false;
    const double beats = loopBeats (layer, tempoLocked);

    switch (layer.sliceMode)
    {
        case 0:
            return pliven::detectSlices (sample, s, e, layer.sliceSense);
        case 1: return pliven::gridSlices (s, e, beats, 1.0);
        case 2: return pliven::gridSlices (s, e, beats, 0.5);
        case 3: return pliven::gridSlices (s, e, beats, 0.25);
        case 4: return pliven::gridSlices (s, e, beats, 0.125);
        case 5:
        {
            // Mode 5 keeps the stored slice points strictly inside the region, always starting
            // with s, sorted and without duplicates.
            std::vector<int> result { s };
            for (const auto g : layer.slices)
                if (g > s && g < e)
                    result.push_back (g);
            std::sort (result.begin(), result.end());
            result.erase (std::unique (result.begin(), result.end()), result.end());
            return result;
        }
        // Any other mode, 6 included, plays the region as one slice from s.
        default:
            return { s };
    }
}

double PlivenProcessor::loopBeats (const Layer& layer, bool& tempoLocked) const
{
    tempoLocked = false;
    if (layer.sample == nullptr)
        return 4.0;

    const auto& sample = *layer.sample;
    // Region length in frames, at least minRegionFrames even when end lies before start.
    const double r = juce::jmax ((double) pliven::minRegionFrames, (double) layer.end - (double) layer.start);

    // A layer's own bar count wins, and a negative one leaves c at 0 so the tempo estimate is
    // used. Otherwise the sample's bars are scaled by the region's share: 2 bars over 96000 frames
    // with a 48000-frame region gives 1 bar, 4 beats.
    double c = 0.0;
    if (layer.bars != 0.0)
        c = layer.bars > 0.0 ? layer.bars : 0.0;
    else if (sample.bars > 0.0)
        c = r * sample.bars / (double) juce::jmax (1, sample.frames < 2 ? 1 : sample.frames);

    if (c > 0.0 && std::isfinite (c))
    {
        tempoLocked = true;
        return c * 4.0;
    }

    const double rate = sample.rate > 0.0 ? sample.rate : 48000.0;
    // Beats estimated from duration and tempo, rounded up to a power of two from 4 to 256; the
    // 0.01 keeps a region a hair over a size from jumping up. At 120 BPM and 48000 Hz a 4-second
    // region is 7.99, giving 8.
    const double b = r / rate * snapshotTempo / 60.0 - 0.01;
    if (! (b > 4.0))
        return 4.0;
    for (const double candidate : { 8.0, 16.0, 32.0, 64.0, 128.0 })
        if (candidate >= b)
            return candidate;
    return 256.0;
}

//==============================================================================
std::shared_ptr<pliven::SampleData> PlivenProcessor::cacheLookup (const juce::String& hash) const
{
    return sampleCache->lookup (hash);
}

void PlivenProcessor::cacheInsert (const std::shared_ptr<pliven::SampleData>& sample)
{
    sampleCache->insert (sample);
}

std::shared_ptr<pliven::SampleData> PlivenProcessor::builtinSample (int index)
{
    if (! juce::isPositiveAndBelow (index, pliven::numBuiltinSounds))
        return {};

    const auto& row = pliven::builtinSounds()[(size_t) index];
    // The tempo the sound is actually rendered at (60..200), so the key, the recorded tempo
    // and the bar count always describe the audio.
    const double songTempo = engine.tempo.load();
    const double t = pliven::builtinTempo (songTempo);
    juce::String hash = "builtin:" + juce::String (index);
    if (row.isLoop)
        hash << ":" << juce::String (t, 2);

    // The prepared rate as the cache carries it: safe to read from any thread.
    const double rate = sampleCache->rate();
    if (auto cached = sampleCache->lookup (hash, rate))
        return cached;

    auto render = pliven::renderBuiltin (index, rate, songTempo);
    if (! render.valid)
        return {};

    std::shared_ptr<pliven::SampleData> sample;
    // An exception from building the sample data gives a null result, the same as an invalid
    // render.
    try
    {
        sample = pliven::createSampleData (render.audio, rate, rate, render.tempo, juce::String (row.name), false);
    }
    catch (...)
    {
        sample = nullptr;
    }
    if (sample == nullptr)
        return {};

    sample->builtin = true;
    sample->hash = hash;
    if (row.isLoop)
    {
        sample->bpm = render.tempo;
        sample->bars = render.bars;
        sample->oneShot = false;
        sample->defaultPlay = 1;
        if (sample->defaultWarp == 1)
            sample->defaultWarp = sample->tonal ? 3 : 4;
    }

    cacheInsert (sample);
    return sample;
}

pliven::GuideClip PlivenProcessor::guideClipFromSample (const pliven::SampleData& sample) const
{
    pliven::GuideClip clip;
    clip.name = sample.name;

    // Fewer than 2 frames count as 1, so the division below never divides by zero.
    const double frameCount = sample.frames < 2 ? 1.0 : (double) sample.frames;
    double beatsPerFrame = 0.0;
    if (sample.bars > 0.0)
    {
        // With a bar count the clip is that many 4-beat bars and each frame is bars*4/frames
        // beats.
        clip.length = sample.bars * 4.0;
        beatsPerFrame = sample.bars * 4.0 / frameCount;
    }
    else
    {
        double tempo = engine.tempo.load();
        // Without one, tempo is at least 20 BPM and the clip doubles from 4 beats until it covers
        // the audio, up to 256: 10 beats of audio gives 16.
        tempo = std::isfinite (tempo) ? juce::jmax (20.0, tempo) : 20.0;
        const double rate = sample.rate > 0.0 ? sample.rate : 48000.0;
        beatsPerFrame = tempo / (rate * 60.0);
        const double sampleBeats = (double) sample.frames * beatsPerFrame;
        clip.length = 4.0;
        while (clip.length < sampleBeats - 0.01 && clip.length < 256.0)
            clip.length *= 2.0;
    }

    const auto count = sample.onsets.size();
    // At most 1000 notes; the loop stops at the first onset at or past the clip's end.
    for (size_t i = 0; i < count && clip.notes.size() < 1000; ++i)
    {
        const int onset = sample.onsets[i];
        const double beat = onset * beatsPerFrame;
        if (! (beat < clip.length))
            break;

        const int endFrame = i < sample.onsetEnds.size() ? sample.onsetEnds[i] : onset;
        pliven::GuideNote note;
        note.beat = beat;
        // At least 0.05 beats and cut at the clip end; an onset without an end entry gets the
        // minimum.
        note.duration = juce::jmin (juce::jmax (0.05, (endFrame - onset) * beatsPerFrame), clip.length - beat);
        const float pitch = pliven::regionPitch (sample, onset, endFrame);
        // A negative pitch means unpitched and gives noPitch; others are rounded and held to MIDI
        // 0..127.
        note.pitch = pitch >= 0.0f ? juce::jlimit (0, 127, (int) std::lround (pitch)) : pliven::noPitch;
        const float strength = i < sample.onsetStrengths.size() ? sample.onsetStrengths[i] : 1.0f;
        // A missing strength counts as 1; velocity is held to 0.1..1.
        note.velocity = juce::jlimit (0.1f, 1.0f, strength);
        note.channel = 1;
        clip.notes.push_back (note);
    }
    return clip;
}

//==============================================================================
void PlivenProcessor::recreateSamples()
{
    // Read once, so every slot is rebuilt at the same rate and tempo.
    const double rate = sampleCache->rate();
    double tempo = engine.tempo.load();
    tempo = std::isfinite (tempo) ? juce::jmax (20.0, tempo) : 20.0;

    for (int slot = 0; slot < pliven::numSlots; ++slot)
    {
        const auto index = (size_t) slot;
        std::shared_ptr<pliven::SampleData> old;
        int builtinIndex = -1;
        {
            const std::lock_guard<std::mutex> lock (modelMutex);
            const auto& layer = layers[index];
            // Only slots holding a sample are rebuilt; the sample and built-in index are copied
            // out so the slow rebuild runs without the lock.
            if (layer.source != pliven::sourceSample || layer.sample == nullptr)
                continue;
            old = layer.sample;
            builtinIndex = layer.builtin;
        }

        std::shared_ptr<pliven::SampleData> made;
        if (builtinIndex >= 0)
        {
            made = builtinSample (builtinIndex);
        }
        else
        {
            juce::String ignored;
            made = pliven::LoadJob::recreate (*old, rate, tempo, *sampleCache, ignored);
        }

        // Rescales frame positions from the old rate to the new: 44100 to 48000 moves frame 44100
        // to 48000.
        const double h = old->rate > 0.0 ? rate / old->rate : 1.0;
        const std::lock_guard<std::mutex> lock (modelMutex);
        auto& layer = layers[index];
        if (layer.sample != old)
            continue; // replaced meanwhile: the new holder is already at the new rate

        if (made != nullptr)
        {
            const int frames = made->frames;
            layer.sample = made;
            // start stays inside the new sample; end stays at least one frame after it and is
            // capped at frames.
            layer.start = juce::jlimit (0, juce::jmax (0, frames - 1), (int) std::lround (layer.start * h));
            const auto e = (int) std::lround (layer.end * h);
            layer.end = e >= layer.start + 1 ? juce::jmin (e, frames) : layer.start + 1;
            for (auto& g : layer.slices)
                g = (int32_t) std::lround (g * h);
        }
        else
        {
            // A failed rebuild drops the sample but keeps where it came from in path: the old
            // path, or else the layer's name.
            layer.sample = nullptr;
            layer.path = old->path.isNotEmpty() ? old->path : layer.name;
        }
    }

    publishSnapshot();
}
