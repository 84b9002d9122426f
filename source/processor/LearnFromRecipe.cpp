#include "PlivenProcessor.h"

// A LEARN take in the effect build with a recipe of rules becomes layers through the LEARN
// builder. Until the builder's processor side is in place the take is only counted and reported.
void PlivenProcessor::completeLearnFromRecipe (const std::vector<pliven::LearnCapture>& captures,
                                               const pliven::Recipe&, const pliven::Pattern&)
{
    ++learnTake;
    setStatus ("LEARN: " + juce::String ((int) captures.size()) + " hits heard.");
}
