/*
 * Draws the editor's controls and the framework's own pieces in the palette colours and the
 * embedded faces. PlivenLook overrides LookAndFeel_V4 for buttons, menus, tooltips, alert windows,
 * labels and sliders, and the free helpers after it draw the value bar, boxes, triangles and text
 * backings that other components share. Popup-menu items that contain the hit sign are sized and
 * drawn with the hit-sign text helpers, and the framework draws only their highlight, tick and
 * arrow. Tooltip sizing and tooltip drawing build the same layout, so the bounds fit what is
 * drawn. Alert windows and menus stand on the desktop, so this look is set on them explicitly.
 */
#include "PlivenLook.h"

#include "BinaryData.h"
#include "HitSign.h"
#include "Palette.h"
#include "Typefaces.h"

#include <cmath>

namespace
{
// Both tests are strict: -12..12 is bipolar, but 0..1 and -1..0 are not and fill from the left
// end.
bool isBipolar (const juce::Slider& slider)
{
    return slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
}

/** A tooltip's text in lines of balanced length, at most 400 pixels wide. The framework's own
    layout asks for a bold default face, which only the process-wide look could turn into ours. */
juce::TextLayout tooltipLayout (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (text, uiFont (14.5f), colour);
    // Balanced line lengths make the lines of similar width, instead of filling the first line to
    // 400 pixels and leaving a short last one.
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    return layout;
}
} // namespace

PlivenLook::PlivenLook()
{
    using namespace juce;
    const std::pair<int, Colour> colours[] {
        { TextButton::buttonColourId, palette::raised },
        { TextButton::buttonOnColourId, palette::accent.withAlpha (0.25f) },
        { TextButton::textColourOffId, palette::text },
        { TextButton::textColourOnId, palette::text },
        { PopupMenu::backgroundColourId, palette::raised },
        { PopupMenu::textColourId, palette::text },
        { PopupMenu::highlightedBackgroundColourId, palette::accent.withAlpha (0.35f) },
        { PopupMenu::highlightedTextColourId, palette::text },
        { PopupMenu::headerTextColourId, palette::dim },
        { TooltipWindow::backgroundColourId, palette::raised },
        { TooltipWindow::textColourId, palette::text },
        { TooltipWindow::outlineColourId, palette::line },
        { AlertWindow::backgroundColourId, palette::panel },
        { AlertWindow::textColourId, palette::text },
        { AlertWindow::outlineColourId, palette::line },
        { TextEditor::backgroundColourId, palette::bg },
        { TextEditor::textColourId, palette::text },
        { TextEditor::outlineColourId, palette::line },
    };
    // Each pair puts a palette colour on one framework colour id; a toggled TextButton uses the
    // translucent accent.
    for (const auto& [id, colour] : colours)
        setColour (id, colour);

    // Text the framework draws in its default face (tooltips, for example) uses Saira as well.
    setDefaultSansSerifTypeface (Typeface::createSystemTypefaceFor (
        BinaryData::SairaCondensedMedium_ttf, (size_t) BinaryData::SairaCondensedMedium_ttfSize));
}

void PlivenLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                       bool highlighted, bool down)
{
    // A toggled button ignores the background the framework passes and uses the accent at 0.2
    // alpha with a 0.8-alpha accent outline; any other button keeps the passed background with the
    // line colour, and a press brightens it by 0.12.
    const bool toggled = button.getToggleState();
    drawControlBox (g, button.getLocalBounds(), toggled ? palette::accent.withAlpha (0.2f) : background,
                    toggled ? palette::accent.withAlpha (0.8f) : palette::line, highlighted, down, 0.12f);
}

juce::Font PlivenLook::getTextButtonFont (juce::TextButton&, int)
{
    // The button height is ignored: every text button uses the 14-point face with the second
    // argument true, as the menu section headers do.
    return uiFont (14.0f, true);
}

juce::Font PlivenLook::getAlertWindowTitleFont()
{
    return titleFont (13.0f);
}

juce::Font PlivenLook::getAlertWindowMessageFont()
{
    return uiFont (15.0f);
}

juce::Font PlivenLook::getPopupMenuFont()
{
    return uiFont (15.5f);
}

void PlivenLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                            int& idealWidth, int& idealHeight)
{
    // The framework's result is kept for separators and plain items, and its height is kept for
    // all. An item with a hit sign takes its width from the hit-sign text: a text width of 120.3
    // in a 24-pixel item gives 121 + 48 = 169.
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    if (! isSeparator && text.containsChar (hitSign))
        idealWidth = (int) std::ceil (hitSignTextWidth (getPopupMenuFont(), text)) + idealHeight * 2;
}

void PlivenLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                    bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                    const juce::String& text, const juce::String& shortcutKeyText,
                                    const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Items with hit signs go to the framework with empty text, so it paints only the highlight,
    // the tick and the submenu arrow.
    const bool drawsSigns = ! isSeparator && text.containsChar (hitSign);
    LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                       drawsSigns ? juce::String() : text, shortcutKeyText, icon, textColour);
    if (! drawsSigns)
        return;

    // The framework drew the highlight, the tick and the arrow; the text goes where it puts text,
    // with its hit signs as shapes.
    auto r = area.reduced (1);
    // A 1-pixel inset, then up to 5 pixels on each side; items under 100 pixels wide get less, so
    // an 80-pixel item gets 4.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    // A 26-pixel row is 24 after the inset, so the text may be at most 24 / 1.3, about 18.5 pixels
    // high.
    const float maxFontHeight = (float) r.getHeight() / 1.3f;
    const auto font = getPopupMenuFont();
    // The tick column is one capped font height wide, or 1.5 times that when the item has an icon.
    r.removeFromLeft (juce::roundToInt (maxFontHeight * (icon != nullptr ? 1.5f : 1.0f)));
    if (hasSubMenu)
        r.removeFromRight ((int) (0.6f * font.getAscent()));
    r.removeFromRight (3);
    // A highlighted active item takes the highlighted text colour; otherwise the item's own colour
    // if given, else the menu text colour, at half alpha when inactive.
    if (isHighlighted && isActive)
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    else
        g.setColour ((textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId))
                         .withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    // The menu font is only shrunk, never enlarged, to fit the capped height.
    drawHitSignText (g, font.withHeight (juce::jmin (font.getHeight(), maxFontHeight)), text, r.toFloat());
}

void PlivenLook::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             const juce::String& sectionName)
{
    // The framework would embolden the menu font, which trades our face for a system font of
    // the same name; the semi-bold face is ours.
    g.setFont (uiFont (15.5f, true));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The header starts 12 pixels in, is 16 pixels narrower than the row, and sits on one line at
    // the bottom of the row's upper 80 percent.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

juce::Rectangle<int> PlivenLook::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                   juce::Rectangle<int> parentArea)
{
    // The same layout drawTooltip draws, padded by 14 pixels in width and 6 in height.
    const auto layout = tooltipLayout (tipText, palette::text);
    const int w = (int) (layout.getWidth() + 14.0f), h = (int) (layout.getHeight() + 6.0f);
    // A pointer right of the parent's centre puts the tooltip 12 pixels to its left, otherwise 24
    // pixels to its right; below the centre puts it 6 pixels above, otherwise 6 below. With a
    // parent 1000 wide and a 200-wide tip at x 700, it starts at 488, and the result is then kept
    // inside the parent.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void PlivenLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The outline is inset half a pixel so its 1-pixel line falls on whole pixels, matching
    // outlineArea.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
    tooltipLayout (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

juce::AlertWindow* PlivenLook::createAlertWindow (const juce::String& title, const juce::String& message,
                                                  const juce::String& button1, const juce::String& button2,
                                                  const juce::String& button3, juce::MessageBoxIconType iconType,
                                                  int numButtons, juce::Component* associatedComponent)
{
    // The window stands on the desktop with no parent to take this look from.
    auto* window = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                      numButtons, associatedComponent);
    window->setLookAndFeel (this);
    return window;
}

juce::Font PlivenLook::getLabelFont (juce::Label&)
{
    return uiFont (14.0f);
}

void PlivenLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Body first, then the marker over the fill, then the outline last so it frames both.
    const juce::Rectangle<float> bar ((float) x, (float) y, (float) width, (float) height);
    drawValueBarBody (g, bar, sliderPos, slider);

    g.setColour (slider.isEnabled() ? palette::accent : palette::faint);
    g.fillRect (valueBarMarker (bar, sliderPos));

    g.setColour (palette::line);
    // The outline is inset half a pixel, and its size clamps at zero for bars under one pixel.
    g.drawRoundedRectangle (bar.getX() + 0.5f, bar.getY() + 0.5f, juce::jmax (0.0f, bar.getWidth() - 1.0f),
                            juce::jmax (0.0f, bar.getHeight() - 1.0f), 4.0f, 1.0f);
}

void drawValueBarBody (juce::Graphics& g, juce::Rectangle<float> bar, float sliderPos, juce::Slider& slider)
{
    g.setColour (palette::raised);
    g.fillRoundedRectangle (bar, 4.0f);

    // A bipolar value fills from its zero point, any other from the left end.
    const float origin = isBipolar (slider) ? bar.getX() + bar.getWidth() * (float) slider.valueToProportionOfLength (0.0)
                                            : bar.getX();
    g.setColour (slider.isEnabled() ? palette::cell.brighter (0.16f) : palette::cell);
    g.fillRoundedRectangle (juce::jmin (sliderPos, origin), bar.getY(), std::abs (sliderPos - origin), bar.getHeight(), 4.0f);
}

juce::Rectangle<float> valueBarMarker (juce::Rectangle<float> bar, float sliderPos)
{
    // The 2-pixel line starts one pixel before the position so it centres on it, and it is clamped
    // to the bar: on a bar from 10 to 210, position 10 gives 10 and position 211 gives 208.
    const float x = sliderPos - 1.0f < bar.getX() ? bar.getX() : juce::jmin (bar.getRight() - 2.0f, sliderPos - 1.0f);
    return { x, bar.getY() + 3.0f, 2.0f, bar.getHeight() - 6.0f };
}

void PlivenLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float startAngle, float endAngle, juce::Slider& slider)
{
    // A 70 x 70 knob becomes 64 x 64, so the radius is 32; above 30 it counts as large, with
    // 3.5-pixel lines, an arc radius of 28.5 and a disc radius of 23.6.
    const auto area = juce::Rectangle<int> (x, y, width, height).reduced (3).toFloat();
    const float radius = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    const float cx = area.getCentreX(), cy = area.getCentreY();
    const bool large = radius > 30.0f;
    const float lineWidth = large ? 3.5f : 2.5f;
    // The arc sits one line width inside the radius, so the stroke centred on it stays within the
    // area.
    const float arcRadius = radius - lineWidth;
    const bool enabled = slider.isEnabled();
    const juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (palette::line);
    g.strokePath (track, stroke);

    const float valueAngle = startAngle + sliderPos * (endAngle - startAngle);
    // A bipolar knob's arc starts at the middle angle; min and max let it run towards either end.
    const float arcStart = isBipolar (slider) ? (startAngle + endAngle) / 2.0f : startAngle;
    juce::Path value;
    value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (arcStart, valueAngle),
                         juce::jmax (arcStart, valueAngle), true);
    g.setColour (enabled ? palette::accent : palette::faint);
    g.strokePath (value, stroke);

    const float disc = radius - 2.4f * lineWidth;
    g.setColour (palette::raised);
    g.fillEllipse (cx - disc, cy - disc, disc * 2.0f, disc * 2.0f);

    // Angle 0 points straight up: x grows with the sine and y shrinks with the cosine.
    const auto along = [&] (float distance) {
        return juce::Point<float> (cx + distance * std::sin (valueAngle), cy - distance * std::cos (valueAngle));
    };
    g.setColour (enabled ? palette::text : palette::faint);
    // The pointer runs from 7 to 1 pixel inside the disc's edge, along the value angle.
    g.drawLine ({ along (disc - 7.0f), along (disc - 1.0f) }, 1.6f);

    const bool active = slider.isMouseOverOrDragging();
    // The value text is at full alpha while the mouse is over the knob or dragging it, and at 0.85
    // otherwise.
    g.setColour ((enabled ? palette::text : palette::dim).withAlpha (active ? 1.0f : 0.85f));
    g.setFont (uiFont (large ? 15.0f : 12.5f, true));
    g.drawFittedText (slider.getTextFromValue (slider.getValue()),
                      juce::Rectangle<int> (juce::roundToInt (cx - disc + 3.0f), juce::roundToInt (cy - 9.0f),
                                            juce::roundToInt (2.0f * disc - 6.0f), 18),
                      juce::Justification::centred, 1, 0.0f);
}

void showMenuInLook (juce::PopupMenu menu, juce::Component& opener, const juce::PopupMenu::Options& options,
                     std::function<void (int)> callback)
{
    // The menu takes the opener's current look, so a component with a look of its own passes that
    // look instead of the editor's.
    menu.setLookAndFeel (&opener.getLookAndFeel());
    menu.showMenuAsync (options, std::move (callback));
}

void drawTriangle (juce::Graphics& g, float x, float y, float size, bool filled)
{
    juce::Path triangle;
    // The top edge runs from x - size/2 to x + size/2 at y and the tip is at y + size, so the
    // triangle is as high as it is wide.
    triangle.addTriangle (x - size / 2.0f, y, x + size / 2.0f, y, x, y + size);
    if (filled)
        g.fillPath (triangle);
    else
        g.strokePath (triangle, juce::PathStrokeType (1.0f));
}

void drawControlBox (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour fill, juce::Colour outline,
                     bool highlighted, bool down, float downBrightness)
{
    const auto area = outlineArea (bounds);
    // Hover and press both brighten when the box is pressed under the mouse, the second on top of
    // the first.
    if (highlighted)
        fill = fill.brighter (0.08f);
    if (down)
        fill = fill.brighter (downBrightness);
    g.setColour (fill);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void fillTextBacking (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                      juce::Colour backing)
{
    // The backing is 12 pixels wider and 4 pixels taller than the text, capped by the area: text
    // 80 pixels wide in a 60-pixel area gets 60.
    const float width = juce::jmin (font.getStringWidthFloat (text) + 12.0f, (float) area.getWidth());
    const float height = juce::jmin (font.getHeight() + 4.0f, (float) area.getHeight());
    g.setColour (backing);
    g.fillRect (area.toFloat().withSizeKeepingCentre (width, height));
}

juce::Rectangle<float> outlineArea (juce::Rectangle<int> bounds)
{
    // A 100 x 20 box at the origin becomes 0.5, 0.5, 99 x 19; a box under one pixel clamps to zero
    // size.
    const auto r = bounds.toFloat();
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
             juce::jmax (0.0f, r.getHeight() - 1.0f) };
}
