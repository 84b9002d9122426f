/*
 * Redo hands the after tree and undo the before tree to the owner's applyProgram along with the
 * step's epoch. The first perform leaves the model alone, since it already holds the edit.
 */
#include "ModelAction.h"

#include "PlivenProcessor.h"

ModelAction::ModelAction (PlivenProcessor& processor, juce::ValueTree beforeTree, juce::ValueTree afterTree,
                          std::vector<std::shared_ptr<pliven::SampleData>> heldSamples, uint64_t restoreEpoch)
    : owner (&processor),
      before (std::move (beforeTree)),
      after (std::move (afterTree)),
      samples (std::move (heldSamples)),
      epoch (restoreEpoch)
{
}

bool ModelAction::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }
    owner->applyProgram (after, &epoch);
    return true;
}

bool ModelAction::undo()
{
    owner->applyProgram (before, &epoch);
    return true;
}
