#pragma once

#include "ParameterBinding.h"

class PlivenProcessor;

/** A horizontal bar with its caption on the left and the value on the right, bound to one parameter. */
class ValueBar : public juce::Component
{
public:
    ValueBar (const juce::String& label, const juce::String& tooltip);

    /** Binds the bar to a parameter (re-binding at any time); an unknown id leaves it unbound. */
    void attach (PlivenProcessor& processor, const juce::String& paramId);

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    juce::Slider slider;
    juce::String label;

private:
    /** Where the value marker runs through the text's columns, the bar is drawn again there
        without it, so the text stays legible. */
    void keepMarkerOutOf (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                          juce::Justification side, juce::Graphics& g);

    SliderGesture gesture { slider };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};
