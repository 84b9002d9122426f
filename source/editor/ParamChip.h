#pragma once

#include "Chip.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PlivenProcessor;

/** A chip with a status dot that toggles one boolean parameter. */
class ParamChip : public Chip
{
public:
    explicit ParamChip (const juce::String& text);

    /** Binds the chip to a parameter (re-binding at any time); an unknown id leaves it unbound. */
    void attach (PlivenProcessor& processor, const juce::String& paramId);

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};
