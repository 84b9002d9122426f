// The processor's side of the PROGRAM tree: writing the model into it, and restoring the model
// from it (state restore, presets, A/B, undo and redo).

#include "PlivenProcessor.h"

#include "LoadJob.h"
#include "ProgramTree.h"
#include "SampleData.h"
#include "SampleDecoding.h"
#include "StoredSampleFile.h"

#include <cmath>

namespace
{
/** What the written tree says about each slot's sample. The references point into the samples
    the copied layers hold, so they live as long as the copy. */
std::array<pliven::SampleReference, pliven::numSlots> sampleReferences (const pliven::ProgramModel& model, bool embedAudio)
{
    std::array<pliven::SampleReference, pliven::numSlots> references;
    for (size_t slot = 0; slot < references.size(); ++slot)
        if (const auto& sample = model.layers[slot].sample)
        {
            auto& reference = references[slot];
            reference.present = true;
            reference.hash = sample->hash;
            reference.path = sample->path;
            if (embedAudio && ! sample->builtin && ! sample->flacCopy.isEmpty())
                reference.audio = &sample->flacCopy;
        }
    return references;
}
} // namespace

juce::ValueTree PlivenProcessor::writeProgram (bool embedAudio) const
{
    pliven::ProgramModel model;
    double rate = 0.0;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        model = { layers, pattern, fill, recipe, guideClip };
        rate = sampleRate.load();
    }
    return pliven::writeProgramTree (model, rate, sampleReferences (model, embedAudio));
}

juce::ValueTree PlivenProcessor::captureProgram (uint64_t& epoch, std::vector<std::shared_ptr<pliven::SampleData>>& samples) const
{
    pliven::ProgramModel model;
    double rate = 0.0;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        model = { layers, pattern, fill, recipe, guideClip };
        rate = sampleRate.load();
        epoch = restoreEpoch;
    }
    for (const auto& layer : model.layers)
        if (layer.sample != nullptr)
            samples.push_back (layer.sample);
    return pliven::writeProgramTree (model, rate, sampleReferences (model, false));
}

void PlivenProcessor::readProgram (const juce::ValueTree& program)
{
    applyProgram (program, nullptr);
}

std::shared_ptr<pliven::SampleData> PlivenProcessor::findStoredSample (const pliven::StoredSample& stored,
                                                                       const juce::String& name, double rate,
                                                                       double tempo, juce::String& failure)
{
    if (auto cached = cacheLookup (stored.hash))
        return cached;

    // A decoder that throws fails this sample only; when nothing else finds the sample, its
    // message becomes the restore's status.
    juce::String thrown;
    if (const auto* audio = stored.audio.getBinaryData())
        if (auto sample = pliven::LoadJob::decodeEmbeddedSafely (*audio, rate, tempo, name, thrown))
        {
            sample->hash = stored.hash;
            sample->path = stored.path;
            cacheInsert (sample);
            return sample;
        }

    const auto& path = stored.path;
    // A state can name any path: only a regular audio file is opened (a FIFO or a device would block).
    if (pliven::isOpenableSampleFile (path))
    {
        // The decoder's own message is not shown: the layer restores as a missing file.
        juce::String message;
        try
        {
            if (auto sample = pliven::decodeSampleFile (juce::File (path), rate, tempo, message))
            {
                cacheInsert (sample);
                return sample;
            }
        }
        catch (...)
        {
            thrown = "Cannot read " + juce::File (path).getFileName();
        }
    }
    if (thrown.isNotEmpty())
        failure = thrown;
    return nullptr;
}

void PlivenProcessor::applyProgram (const juce::ValueTree& program, const uint64_t* expectedEpoch)
{
    auto read = pliven::readProgramTree (program, isInstrument);
    auto& model = read.model;
    // One rate for the whole restore, though the host may prepare for another meanwhile.
    const double rate = sampleRate.load();
    const double scale = pliven::programRateScale (read.storedRate, rate);
    const double engineTempo = engine.tempo.load();
    const double tempo = engineTempo >= 20.0 ? engineTempo : 20.0;
    juce::String failure;

    // Samples are found (and, for a restored state, decoded) outside the model mutex.
    for (size_t slot = 0; slot < model.layers.size(); ++slot)
    {
        auto& layer = model.layers[slot];
        if (layer.source != pliven::sourceSample)
            continue;

        const auto& stored = read.stored[slot];
        if (layer.builtin >= 0)
        {
            layer.sample = builtinSample (layer.builtin);
            if (layer.sample == nullptr)
            {
                layer.source = pliven::sourceEmpty;
                continue;
            }
        }
        else
        {
            layer.sample = findStoredSample (stored, layer.name, rate, tempo, failure);
            if (layer.sample == nullptr)
            {
                layer.path = stored.path.isNotEmpty() ? stored.path : layer.name;
                continue;
            }
        }
        pliven::applyStoredRegion (layer, stored, layer.sample->frames, scale);
    }

    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        // An undo step recorded before a restore would bring back the model the restore replaced.
        if (expectedEpoch != nullptr && *expectedEpoch != restoreEpoch)
            return;
        if (expectedEpoch == nullptr)
            ++restoreEpoch;

        // No file load started before this point is applied after it.
        for (auto& slotGeneration : generation)
            ++slotGeneration;

        layers = std::move (model.layers);
        pattern = model.pattern;
        fill = model.fill;
        recipe = model.recipe;
        guideClip.notes = std::move (model.clip.notes);
        guideClip.length = model.clip.length;
        guideClip.name = model.clip.name;
    }

    publishSnapshot();
    publishClip();
    if (failure.isNotEmpty())
        setStatus (failure);
}
