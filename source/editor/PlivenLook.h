#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look: the palette's colours on the framework's colour ids, the embedded faces
    for buttons, labels, menus and alerts, and the knob, value bar and button background. */
class PlivenLook : public juce::LookAndFeel_V4
{
public:
    PlivenLook();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;

    juce::Font getPopupMenuFont() override;

    juce::Font getLabelFont (juce::Label& label) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minPos, float maxPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& slider) override;
};

/** A small triangle pointing down with its top edge centred on x at y, in the current colour. */
void drawTriangle (juce::Graphics& g, float x, float y, float size, bool filled);

/** Bounds moved half a pixel in and made one pixel smaller, so a 1-pixel outline falls on whole pixels. */
juce::Rectangle<float> outlineArea (juce::Rectangle<int> bounds);

/** A box with corners of radius 4 and a 1-pixel outline, its fill brighter by 0.08 while the mouse
    is over it and by downBrightness while it is pressed: buttons and chips. */
void drawControlBox (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour fill, juce::Colour outline,
                     bool highlighted, bool down, float downBrightness);
