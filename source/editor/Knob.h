#pragma once

#include "ParameterBinding.h"

class PlivenProcessor;

/** A rotary control with its caption under it, bound to one parameter. */
class Knob : public juce::Component
{
public:
    Knob (const juce::String& label, const juce::String& tooltip);

    /** Binds the knob to a parameter (re-binding at any time); an unknown id leaves it unbound. */
    void attach (PlivenProcessor& processor, const juce::String& paramId);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Slider slider;
    juce::String label;

private:
    SliderGesture gesture { slider };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};
