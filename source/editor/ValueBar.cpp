/*
 * Draws a parameter-bound linear bar with its caption at the left and the formatted value at the
 * right, painted over the slider. Where the look's value marker would run through either text,
 * that patch of the bar is redrawn without the marker, so the fill edge still shows the value
 * while the text stays readable.
 */
#include "ValueBar.h"

#include "Palette.h"
#include "PlivenLook.h"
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
    // The caption and value are painted by this component, not the slider, so each value change
    // must repaint it.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

void ValueBar::attach (PlivenProcessor& processor, const juce::String& paramId)
{
    // attachment and gesture are owned here and handed in for attachSlider to fill, so rebinding
    // replaces them.
    attachSlider (slider, processor.parameters, paramId, attachment, gesture);
}

void ValueBar::resized()
{
    slider.setBounds (getLocalBounds());
}

void ValueBar::paintOverChildren (juce::Graphics& g)
{
    // The texts sit 8 pixels in from either end.
    const auto area = getLocalBounds().reduced (8, 0);
    const bool enabled = isEnabled();
    const auto labelFont = uiFont (12.5f, true), valueFont = uiFont (13.5f, true);
    // The slider's own text conversion is used, so the value reads as the parameter formats it.
    const auto value = slider.getTextFromValue (slider.getValue());
    keepMarkerOutOf (label, labelFont, area, juce::Justification::centredLeft, g);
    keepMarkerOutOf (value, valueFont, area, juce::Justification::centredRight, g);

    g.setColour (enabled ? palette::dim : palette::faint);
    g.setFont (labelFont);
    g.drawText (label, area, juce::Justification::centredLeft, true);

    g.setColour (enabled ? palette::text : palette::faint);
    g.setFont (valueFont);
    g.drawText (value, area, juce::Justification::centredRight, true);
}

void ValueBar::keepMarkerOutOf (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                                juce::Justification side, juce::Graphics& g)
{
    // The text's columns, a little wider, over the marker's whole height.
    const auto bar = getLocalBounds().toFloat();
    const float sliderPos = (float) slider.getPositionOfValue (slider.getValue());
    const auto marker = valueBarMarker (bar, sliderPos);
    // Text wider than the area is treated as the full width, matching where drawText clips it.
    const int width = juce::jmin (juce::roundToInt (font.getStringWidthFloat (text)), area.getWidth());
    const auto columns = side == juce::Justification::centredLeft ? area.withWidth (width) : area.withLeft (area.getRight() - width);
    // The text columns widen by 3 pixels each side and take the marker's vertical extent, so only
    // a marker actually crossing the text triggers the redraw.
    const auto box = columns.expanded (3, 0).toFloat().withY (marker.getY()).withHeight (marker.getHeight());
    if (! box.intersects (marker))
        return;
    // The bar is drawn again there without its marker: the fill's edge still shows the value.
    juce::Graphics::ScopedSaveState state (g);
    // The saved state confines the repaint to that box and restores the clip afterwards, leaving
    // the rest of the marker drawn.
    g.reduceClipRegion (box.getSmallestIntegerContainer());
    drawValueBarBody (g, bar, sliderPos, slider);
}
