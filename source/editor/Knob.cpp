/*
 * A rotary slider with its caption below. The constructor sets up a drag-rotary slider with no
 * text box over a fixed sweep. resized fits a square slider above a caption strip up to 15 px
 * high, and paint draws only the caption, dimmed when the knob is disabled. attach passes the
 * slider to attachSlider with the processor's parameter state.
 */
#include "Knob.h"

#include "Palette.h"
#include "PlivenProcessor.h"
#include "Typefaces.h"

namespace
{
// 3π/4 ≈ 2.356 rad, so the pointer travels 270° in all.
constexpr float sweep = 2.3561945f; // 3/4 pi each side of twelve o'clock, the gap at the bottom

int captionHeight (int height)
{
    return juce::jmin (height, 15);
}
} // namespace

Knob::Knob (const juce::String& labelText, const juce::String& tooltip) : label (labelText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (-sweep, sweep, true);
    slider.setTooltip (tooltip);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

void Knob::attach (PlivenProcessor& processor, const juce::String& paramId)
{
    attachSlider (slider, processor.parameters, paramId, attachment, gesture);
}

void Knob::paint (juce::Graphics& g)
{
    g.setColour (isEnabled() ? palette::dim : palette::faint);
    g.setFont (uiFont (12.5f, true));
    g.drawText (label, getLocalBounds().removeFromBottom (captionHeight (getHeight())),
                juce::Justification::centred, true);
}

void Knob::resized()
{
    auto area = getLocalBounds();
    area.removeFromBottom (captionHeight (getHeight()));
    const int side = juce::jmin (area.getWidth(), area.getHeight());
    // The slider is a square of the smaller side, centred. A 60 × 45 area gives a 45 px square
    // offset 7 px from the left.
    slider.setBounds (area.getX() + (area.getWidth() - side) / 2, area.getY() + (area.getHeight() - side) / 2,
                      side, side);
}
