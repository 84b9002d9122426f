/*
 * Tracks whether a slider drag is open on its bound parameter so the gesture can be ended early;
 * attachSlider rebinds the attachment and the gesture together.
 */
#include "ParameterBinding.h"

SliderGesture::SliderGesture (juce::Slider& s) : slider (s)
{
    // A drag counts as open only while a parameter is bound.
    slider.onDragStart = [this] { open = bound != nullptr; };
    // On a normal drag end the attachment ends the host gesture itself, so only the flag is
    // cleared here.
    slider.onDragEnd = [this] { open = false; };
}

SliderGesture::~SliderGesture()
{
    close();
}

void SliderGesture::bind (juce::RangedAudioParameter* parameter)
{
    close();
    bound = parameter;
}

void SliderGesture::close()
{
    if (open && bound != nullptr)
        bound->endChangeGesture();
    open = false;
}

void attachSlider (juce::Slider& slider, juce::AudioProcessorValueTreeState& tree, const juce::String& paramId,
                   std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                   SliderGesture& gesture)
{
    attachment.reset();
    // Unbinding closes any open gesture on the old parameter before the attachment changes.
    gesture.bind (nullptr);
    // Reset is switched off first, so an unknown id leaves no reset to a stale default.
    slider.setDoubleClickReturnValue (false, 0.0);

    auto* parameter = tree.getParameter (paramId);
    if (parameter == nullptr)
        return;

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, paramId, slider);
    gesture.bind (parameter);
    // The default is stored normalised, so it is converted back to the slider's range.
    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                      juce::ModifierKeys::altModifier);
}
