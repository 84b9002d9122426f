#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

class PlivenProcessor;

namespace pliven
{
struct SampleData;
}

/** One model step in the undo history: the PROGRAM trees before and after an edit. Undo and
    redo re-apply a whole tree; the samples both trees name are held here, so the sample cache
    still finds them and nothing is decoded again. */
struct ModelAction : juce::UndoableAction
{
    ModelAction (PlivenProcessor& owner, juce::ValueTree before, juce::ValueTree after,
                 std::vector<std::shared_ptr<pliven::SampleData>> samples, uint64_t restoreEpoch);

    /** The first call (when the undo manager adds the action) leaves the model alone: it already
        holds the new state. Later calls are redos. */
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return unitsPerAction; }

    static constexpr int unitsPerAction = 64;

    PlivenProcessor* owner;
    juce::ValueTree before;
    juce::ValueTree after;
    std::vector<std::shared_ptr<pliven::SampleData>> samples;
    bool skipFirstPerform = true;
    /** The processor's restore count when the edit opened: a step recorded before a state restore
        is never applied after it (the restore clears the history, maybe only a moment later). */
    uint64_t epoch = 0;
};
