/*
 * A toggling chip bound to one boolean parameter through a tree button attachment, which keeps
 * chip and parameter in step both ways.
 */
#include "ParamChip.h"

#include "PlivenProcessor.h"

ParamChip::ParamChip (const juce::String& initialText) : Chip (initialText, true)
{
    setClickingTogglesState (true);
}

void ParamChip::attach (PlivenProcessor& processor, const juce::String& paramId)
{
    // The old binding goes first, so an unknown id leaves the chip unbound.
    attachment.reset();
    if (processor.parameters.getParameter (paramId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            processor.parameters, paramId, *this);
}
