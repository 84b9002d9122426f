#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small rounded push or toggle button; with a dot it shows its state as a green or red light. */
class Chip : public juce::Button
{
public:
    Chip (const juce::String& text, bool dot);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::String text;
    const bool dot;
    bool primary = false;
};
