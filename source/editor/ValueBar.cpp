#include "ValueBar.h"

#include "Palette.h"
#include "PlivenProcessor.h"
#include "Typefaces.h"

ValueBar::ValueBar (const juce::String& labelText, const juce::String& tooltip) : label (labelText)
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setTooltip (tooltip);
    slider.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    // Without a text box the framework frames a bar with a square outline; the look draws a rounded one.
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

void ValueBar::attach (PlivenProcessor& processor, const juce::String& paramId)
{
    attachSlider (slider, processor.parameters, paramId, attachment, gesture);
}

void ValueBar::resized()
{
    slider.setBounds (getLocalBounds());
}

void ValueBar::paintOverChildren (juce::Graphics& g)
{
    const auto area = getLocalBounds().reduced (8, 0);
    const bool enabled = isEnabled();

    g.setColour (enabled ? palette::dim : palette::faint);
    g.setFont (uiFont (12.5f, true));
    g.drawText (label, area, juce::Justification::centredLeft, true);

    g.setColour (enabled ? palette::text : palette::faint);
    g.setFont (uiFont (13.5f, true));
    g.drawText (slider.getTextFromValue (slider.getValue()), area, juce::Justification::centredRight, true);
}
