#include "PlivenProcessor.h"

#include "LearnBuilder.h"

// A LEARN take in the effect build with a recipe of rules: every rule's lane becomes a layer that
// re-plays the track's own hits on the steps the rule picked, set up from the rule; layers
// without a rule are switched off. The whole take is one undo step.
void PlivenProcessor::completeLearnFromRecipe (const std::vector<pliven::LearnCapture>& captures,
                                               const pliven::Recipe& takeRecipe, const pliven::Pattern& takePattern)
{
    const auto lanes = pliven::buildLearnLayers (takePattern, takeRecipe, captures, learnTake++);

    beginUndoStep ("Learn");
    beginEdit();
    for (size_t k = 0; k < lanes.size(); ++k)
        if (lanes[k].used != 0)
            generation[k].fetch_add (1); // a file still loading into this layer must not replace the track
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        for (size_t k = 0; k < lanes.size(); ++k)
        {
            if (lanes[k].used == 0)
                continue;
            pliven::makeTrackItself (layers[k]);
            layers[k].steps = lanes[k].steps;
        }
    }

    for (size_t k = 0; k < lanes.size(); ++k)
    {
        const auto& lane = lanes[k];
        const juce::String prefix = "l" + juce::String ((int) k + 1);
        setParamValue (prefix + "on", lane.used != 0 ? 1.0f : 0.0f);
        if (lane.used == 0)
            continue;

        const auto& rule = lane.rule;
        setParamValue (prefix + "pitch", (float) rule.semis);
        setParamValue (prefix + "trig", (float) rule.trigger);
        setParamValue (prefix + "level", pliven::learnLevelDecibels (rule.level));
        setParamValue (prefix + "tone", rule.tone - 1.0f);
        setParamValue (prefix + "length", rule.decay);
        setParamValue (prefix + "pan", rule.pan);
        setParamValue (prefix + "reverse", rule.reverse ? 1.0f : 0.0f);
        setParamValue (prefix + "warp", rule.tape ? 1.0f : 0.0f);
        setParamValue (prefix + "play", 3.0f);
        setParamValue (prefix + "notes", 0.0f);
    }

    publishSnapshot();
    endEdit ("Learn", true);

    setStatus ("LEARN: " + juce::String ((int) captures.size())
               + " hits heard -> layers written. Press LEARN again for another take.");
}
