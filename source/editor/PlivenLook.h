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
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    juce::Font getLabelFont (juce::Label& label) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minPos, float maxPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& slider) override;
};

/** Shows a popup menu in the look of the component that opens it. A menu stands on the desktop,
    outside the editor, so it would otherwise be drawn in the framework's default look. */
void showMenuInLook (juce::PopupMenu menu, juce::Component& opener, const juce::PopupMenu::Options& options,
                     std::function<void (int)> callback);

/** The value bar without its marker and outline: its background and its fill up to sliderPos. */
void drawValueBarBody (juce::Graphics& g, juce::Rectangle<float> bar, float sliderPos, juce::Slider& slider);

/** The 2-pixel line that marks the bar's value, kept inside the bar at both ends. */
juce::Rectangle<float> valueBarMarker (juce::Rectangle<float> bar, float sliderPos);

/** Fills the box a line of the text takes, centred in the area and padded by a few pixels, in the
    backing colour: the lines drawn before it stay out of the text drawn next. */
void fillTextBacking (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                      juce::Colour backing);

/** A small triangle pointing down with its top edge centred on x at y, in the current colour. */
void drawTriangle (juce::Graphics& g, float x, float y, float size, bool filled);

/** Bounds moved half a pixel in and made one pixel smaller, so a 1-pixel outline falls on whole pixels. */
juce::Rectangle<float> outlineArea (juce::Rectangle<int> bounds);

/** A box with corners of radius 4 and a 1-pixel outline, its fill brighter by 0.08 while the mouse
    is over it and by downBrightness while it is pressed: buttons and chips. */
void drawControlBox (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour fill, juce::Colour outline,
                     bool highlighted, bool down, float downBrightness);
