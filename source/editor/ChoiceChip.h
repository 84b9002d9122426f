#pragma once

#include "Chip.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PlivenProcessor;

/** A chip that shows a choice parameter as "LABEL  VALUE" and chooses it from a popup menu.
    Only choice parameters are accepted: any other kind shows the bare label and opens no menu. */
class ChoiceChip : public Chip
{
public:
    ChoiceChip (PlivenProcessor& processor, const juce::String& label, const juce::String& tooltip);

    /** Re-reads the parameter's value text; repaints only when the text changed. */
    void refresh();
    void showMenu();

    const juce::String label;
    juce::String paramId;
    PlivenProcessor& processor;

private:
    juce::AudioParameterChoice* findParameter() const;
};
