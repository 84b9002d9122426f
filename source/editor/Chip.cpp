/*
 * Paints a Chip as a rounded box whose fill and outline follow the enabled, primary and toggle
 * states. It draws an optional 6 px status dot at the left and fits the `text` member on one line.
 */
#include "Chip.h"

#include "Palette.h"
#include "PlivenLook.h"
#include "Typefaces.h"

Chip::Chip (const juce::String& initialText, bool withDot)
    : juce::Button (initialText), text (initialText), dot (withDot)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Chip::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    const bool enabled = isEnabled();
    const auto bounds = getLocalBounds();
    // Fill precedence: disabled first, then primary, then a toggled plain chip tinted with the
    // accent. A toggled dot chip keeps the raised fill and shows its state only through the dot.
    const auto fill = ! enabled ? palette::panel
                    : primary   ? palette::accent.withAlpha (on ? 0.95f : 0.8f)
                    : on && ! dot ? palette::accent.withAlpha (0.22f)
                                  : palette::raised;
    drawControlBox (g, bounds, fill, on && ! dot ? palette::accent.withAlpha (0.85f) : palette::line, highlighted,
                    down, 0.14f);

    auto textArea = bounds.reduced (7, 0);
    if (dot)
    {
        // The dot sits in a column up to 8 px wide, centred vertically, followed by a gap of up to
        // 5 px, so a very narrow chip still lays out without negative widths.
        auto column = textArea.removeFromLeft (juce::jmin (textArea.getWidth(), 8));
        g.setColour (! enabled ? palette::faint : (on ? palette::on : palette::off.withAlpha (0.85f)));
        g.fillEllipse ((float) column.getX() + (float) (column.getWidth() - 6) / 2.0f,
                       (float) bounds.getY() + (float) (bounds.getHeight() - 6) / 2.0f, 6.0f, 6.0f);
        textArea.removeFromLeft (juce::jmin (textArea.getWidth(), 5));
    }

    // Primary chips draw dark text on their accent fill.
    g.setColour (primary ? palette::bg : (enabled ? palette::text : palette::faint));
    g.setFont (uiFont (13.0f, true));
    g.drawFittedText (text, textArea, dot ? juce::Justification::centredLeft : juce::Justification::centred, 1);
}
