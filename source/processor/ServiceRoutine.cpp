#include "PlivenProcessor.h"

#include "LoadJob.h"
#include "SampleData.h"
#include "ShiftBank.h"

#include <cmath>

namespace
{
constexpr size_t hitHistoryLimit = 800;
} // namespace

void PlivenProcessor::serviceNonRealtime()
{
    // Restores that came on a host thread leave their old-format work and their history reset
    // to this thread.
    applyDeferredState();
    applyPendingRestore();
    freeReturnedObjects();
    collectEngineReports();
    applyFinishedLoads();
    renderShiftBanks();
    completeLearnTake();
    followSongTempo();

    const int program = pendingProgram.exchange (-1);
    if (program >= 0)
        applyFactoryPreset (program);
}

void PlivenProcessor::collectEngineReports()
{
    const std::lock_guard<std::mutex> lock (modelMutex);

    pliven::HitEvent hit;
    while (engine.hitRing.pop (hit))
    {
        hitHistory.push_back (hit);
        while (hitHistory.size() > hitHistoryLimit)
            hitHistory.pop_front();
    }

    pliven::LearnCapture capture;
    while (engine.learnRing.pop (capture))
        learnCaptures.push_back (capture);
}

void PlivenProcessor::applyFinishedLoads()
{
    for (auto& result : loadInbox->takeAll())
    {
        if (! juce::isPositiveAndBelow (result.slot, pliven::numSlots))
            continue;

        // A newer load, a clear, the track itself or a restore of this slot has superseded it.
        if (generation[(size_t) result.slot].load() != result.generation)
            continue;

        // The host changed the rate while the job ran: make the sample again for the current
        // rate (on the pool) instead of playing it at the wrong pitch.
        if (result.sample != nullptr && std::abs (result.sample->rate - sampleCache->rate()) > 0.5)
        {
            startLoadJob (result.slot, result.generation, {}, result.sample);
            continue;
        }

        applyLoadedSample (result.slot, result.sample, true, result.message, result.generation);
        // The bank rendering since the load: renderShiftBanks keeps it while the layer holds the
        // sample, and otherwise lets it go, which cancels it.
        if (result.bank != nullptr && juce::isPositiveAndBelow (result.slot, pliven::numSoundLayers))
            shiftBankRenders[(size_t) result.slot] = std::move (result.bank);
    }
}

void PlivenProcessor::renderShiftBanks()
{
    std::array<std::shared_ptr<pliven::SampleData>, pliven::numSoundLayers> wanted;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        for (size_t slot = 0; slot < wanted.size(); ++slot)
        {
            // Built-in sounds keep playing as they are made; a layer waiting for a newer file
            // gives its render threads to that file's load.
            const auto& layer = layers[slot];
            if (layer.source == pliven::sourceSample && ! layer.loading && layer.sample != nullptr
                && ! layer.sample->builtin && pliven::wantsShiftBank (*layer.sample))
                wanted[slot] = layer.sample;
        }
    }

    for (size_t slot = 0; slot < wanted.size(); ++slot)
    {
        auto& render = shiftBankRenders[slot];
        if (wanted[slot] == nullptr)
            render = nullptr;
        else if (render == nullptr || render->sample() != wanted[slot].get())
            render = shiftBankRenderer->render (wanted[slot]);
    }
}

void PlivenProcessor::completeLearnTake()
{
    if (! engine.learnDone.exchange (false))
        return;

    // Captures the engine wrote just before it ended the take.
    collectEngineReports();

    std::vector<pliven::LearnCapture> captures;
    pliven::Recipe takeRecipe;
    pliven::Pattern takePattern;
    int slot = 0;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        captures = learnCaptures;
        takeRecipe = recipe;
        takePattern = pattern;
        slot = juce::jlimit (0, 3, learnLayer);
    }

    if (captures.empty())
    {
        setStatus ("LEARN heard nothing. Press play with the guide running (track audio or MIDI) and try again.");
        return;
    }

    if (takeRecipe.count >= 1 && ! isInstrument)
    {
        completeLearnFromRecipe (captures, takeRecipe, takePattern);
        return;
    }

    float referenceNote = -1.0f;
    for (const auto& capture : captures)
        if (capture.note >= 0.0f)
        {
            referenceNote = capture.note;
            break;
        }

    // The written pattern and the layer's switch to Pattern are one step.
    editAsOneStep ("Edit layer", [&]
    {
        editLayer (slot, [&] (Layer& layer) { writeLearnPattern (layer, captures, referenceNote); }, false);
        setParamValue ("l" + juce::String (slot + 1) + "trig", 2.0f);
    });
    setStatus ("LEARN: " + juce::String ((int) captures.size()) + " hits written into layer "
               + juce::String (slot + 1) + "'s pattern. It now plays without the guide.");
}

void PlivenProcessor::followSongTempo()
{
    double t = engine.tempo.load();
    t = std::isfinite (t) ? juce::jmax (20.0, t) : 20.0;
    if (std::abs (t - snapshotTempo) <= 0.01)
        return;

    bool tempoDependent = false;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        for (const auto& layer : layers)
        {
            if (layer.source != pliven::sourceSample || layer.sample == nullptr || layer.sample->oneShot)
                continue;
            if (layer.bars < 0.0 || (layer.bars == 0.0 && ! (layer.sample->bars > 0.0)))
                tempoDependent = true;
        }
    }

    if (tempoDependent)
        publishSnapshot();
    else
        snapshotTempo = t;
}
