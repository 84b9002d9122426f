#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** One section of the help: its heading and its body ("\n" breaks a line). */
struct HelpSection
{
    juce::String heading, body;
};

/** The seven sections in display order; the first and last differ between the builds. */
std::array<HelpSection, 7> helpSections (bool instrument);

/** "How PLIVEN works": seven short sections over everything below the header; a click closes it. */
class HelpOverlay : public juce::Component
{
public:
    HelpOverlay() = default;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    bool instrument = false; // selects the instrument texts of the first and last section
};
