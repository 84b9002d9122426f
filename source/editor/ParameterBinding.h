#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The gesture a slider opens on the host while it is dragged. A control that is destroyed or
    re-bound mid-drag (the host closes the editor, the detail panel switches layers) closes it,
    so the host's undo history never stays inside an open edit. */
class SliderGesture
{
public:
    explicit SliderGesture (juce::Slider& slider);
    ~SliderGesture();

    /** The parameter the slider's next drags belong to (nullptr when unbound); closes an open gesture first. */
    void bind (juce::RangedAudioParameter* parameter);
    void close();

private:
    juce::Slider& slider;
    juce::RangedAudioParameter* bound = nullptr;
    bool open = false;
};

/** A slider bound to one parameter of the processor's tree, with double-click and alt-click
    returning it to the parameter's default. The previous binding is released first. */
void attachSlider (juce::Slider& slider, juce::AudioProcessorValueTreeState& tree, const juce::String& paramId,
                   std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                   SliderGesture& gesture);
