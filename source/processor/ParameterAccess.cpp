/*
 * Reads plain parameter values through the ID table and writes them as one normalised host
 * gesture.
 */
#include "PlivenProcessor.h"

#include <cmath>

float PlivenProcessor::getParamValue (const juce::String& paramId) const
{
    const auto found = paramById.find (paramId);
    // An unknown ID reads as 0.
    return found != paramById.end() ? found->second->load() : 0.0f;
}

void PlivenProcessor::setParamValue (const juce::String& paramId, float plainValue)
{
    auto* param = parameters.getParameter (paramId);
    // Unknown IDs and NaN or infinite values change nothing.
    if (param == nullptr || ! std::isfinite (plainValue))
        return;
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    param->endChangeGesture();
}
