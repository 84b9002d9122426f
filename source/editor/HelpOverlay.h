#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** "How PLIVEN works": seven short sections over everything below the header; a click closes it. */
class HelpOverlay : public juce::Component
{
public:
    HelpOverlay() = default;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    bool instrument = false; // selects the instrument texts of the first and last section
};
