#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orlenby
{
/** The star that marks the current preset as a favourite: filled when it is one, outlined otherwise. */
class FavouriteStar : public juce::Button
{
public:
    FavouriteStar();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    bool favourite = false;
    juce::Colour onColour { 0xffffa500 };
    juce::Colour offColour { 0xff808080 };
};
} // namespace orlenby
