// Model access, edits and undo: copies of the model under the model mutex, edits that publish
// the model to the audio thread, and the undo steps that capture it.
//
// Parameters and the model share one undo manager. The parameter tree records a parameter change
// only when it copies the parameter values into its tree, which it does from its own timer, late.
// So a step flushes the parameter values when it opens (changes made before it stay in the step
// before) and again before it closes (changes made inside it fall into it), and then begins a
// fresh transaction so that nothing made after it joins it.
//
// The undo manager, the parameter tree's state and the open edit belong to JUCE's message thread:
// the parameter tree writes into the manager from its timer there. A host may create, restore and
// prepare the processor on a thread of its own while that thread runs (JUCE's Linux plug-in client
// runs a message thread beside the host's), so there a change applies and publishes but records
// no step, and a history reset waits for the message thread's next edit, undo or service run.

#include "PlivenProcessor.h"

#include "ModelAction.h"
#include "RenderSnapshot.h"

#include <algorithm>
#include <memory>

PlivenProcessor::Layer PlivenProcessor::copyLayer (int slot) const
{
    const std::lock_guard<std::mutex> lock (modelMutex);
    return layers[(size_t) std::clamp (slot, 0, pliven::numSlots - 1)];
}

pliven::Pattern PlivenProcessor::getPattern() const
{
    const std::lock_guard<std::mutex> lock (modelMutex);
    return pattern;
}

pliven::FillProgram PlivenProcessor::getFillProgram() const
{
    const std::lock_guard<std::mutex> lock (modelMutex);
    return fill;
}

pliven::GuideClip PlivenProcessor::getGuideClip() const
{
    const std::lock_guard<std::mutex> lock (modelMutex);
    return guideClip;
}

pliven::Recipe PlivenProcessor::getRecipe() const
{
    const std::lock_guard<std::mutex> lock (modelMutex);
    return recipe;
}

void PlivenProcessor::setRecipe (const pliven::Recipe& newRecipe)
{
    const std::lock_guard<std::mutex> lock (modelMutex);
    recipe = newRecipe;
}

std::vector<pliven::HitEvent> PlivenProcessor::getHitHistory() const
{
    const std::lock_guard<std::mutex> lock (modelMutex);
    return { hitHistory.begin(), hitHistory.end() };
}

pliven::RenderSnapshot PlivenProcessor::getRenderSnapshot() const
{
    const std::unique_ptr<pliven::RenderSnapshot> snapshot (buildRenderSnapshot());
    return *snapshot;
}

//==============================================================================
void PlivenProcessor::editLayer (int slot, const LayerEdit& fn, bool undoable)
{
    if ((unsigned) slot >= (unsigned) pliven::numSlots)
        return;

    if (undoable)
        beginEdit();
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        fn (layers[(size_t) slot]);
    }
    publishSnapshot();
    if (undoable)
        endEdit ("Edit layer", false);
}

void PlivenProcessor::editPattern (const PatternEdit& fn, bool undoable)
{
    if (undoable)
        beginEdit();
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        fn (pattern, layers, fill);
        pattern.length = std::clamp (pattern.length, 1, pliven::maxSteps);
    }
    publishSnapshot();
    if (undoable)
        endEdit ("Edit pattern", false);
}

bool PlivenProcessor::onMessageThread()
{
    // Without a message manager no timer runs, so there is no other thread to collide with.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->currentThreadHasLockedMessageManager();
}

void PlivenProcessor::flushParameterChanges()
{
    if (onMessageThread() && ! undoManager.isPerformingUndoRedo())
        (void) parameters.copyState();
}

void PlivenProcessor::beginUndoStep (const juce::String& name)
{
    if (! onMessageThread())
        return;

    applyPendingRestore();
    flushParameterChanges();
    undoManager.beginNewTransaction (name);
}

void PlivenProcessor::beginEdit()
{
    if (! onMessageThread() || editDepth++ > 0)
        return;

    applyPendingRestore();
    flushParameterChanges();
    editSamples.clear();
    editBefore = captureProgram (editEpoch, editSamples);
}

void PlivenProcessor::endEdit (const juce::String& name, bool joinCurrent)
{
    if (! onMessageThread() || editDepth <= 0 || --editDepth > 0)
        return;

    std::vector<std::shared_ptr<pliven::SampleData>> samples;
    samples.swap (editSamples);
    const auto before = std::exchange (editBefore, {});
    uint64_t epoch = 0;
    const auto after = captureProgram (epoch, samples);

    // A restore came while the edit was open: a step from the old "before" would undo the restore.
    if (epoch != editEpoch)
    {
        applyPendingRestore();
        return;
    }

    const bool modelChanged = ! after.isEquivalentTo (before);
    if (! modelChanged && ! joinCurrent)
        return;

    // With joinCurrent the caller has begun and named the transaction (beginUndoStep).
    if (! joinCurrent)
        undoManager.beginNewTransaction (name);

    flushParameterChanges();
    if (modelChanged)
        undoManager.perform (new ModelAction (*this, before, after, std::move (samples), epoch));

    undoManager.beginNewTransaction();
}

void PlivenProcessor::editAsOneStep (const juce::String& name, const std::function<void()>& action)
{
    beginUndoStep (name);
    beginEdit();
    action();
    endEdit (name, true);
}

bool PlivenProcessor::undoStep()
{
    applyPendingRestore();
    flushParameterChanges();
    if (! undoManager.undo())
        return false;
    restartOpenEdit();
    return true;
}

bool PlivenProcessor::redoStep()
{
    applyPendingRestore();
    flushParameterChanges();
    if (! undoManager.redo())
        return false;
    restartOpenEdit();
    return true;
}

void PlivenProcessor::restartOpenEdit()
{
    // An edit still open (a gesture whose release has not come) now starts from the model the
    // undo or redo left, so its step never brings back what was undone.
    if (editDepth > 0)
    {
        editSamples.clear();
        editBefore = captureProgram (editEpoch, editSamples);
    }
}

//==============================================================================
void PlivenProcessor::noteStateRestored()
{
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        ++restoreEpoch;
    }
    clearUndoHistory();
}

void PlivenProcessor::applyPendingRestore()
{
    if (onMessageThread() && historyResetPending.exchange (false))
        clearUndoHistory();
}

void PlivenProcessor::clearUndoHistory()
{
    if (! onMessageThread())
    {
        historyResetPending = true;
        return;
    }

    // Parameter values set before now reach the tree first, so their records go with the history.
    historyResetPending = false;
    flushParameterChanges();
    undoManager.clearUndoHistory();
}
