#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain panel that holds the place, size and position of an editor panel not built yet. */
class PanelPlaceholder : public juce::Component
{
public:
    explicit PanelPlaceholder (const juce::String& name);

    void paint (juce::Graphics& g) override;
};
