/*
 * Fills a rounded panel with an outline and draws its component name in the top-right corner,
 * standing in for a panel.
 */
#include "PanelPlaceholder.h"

#include "Palette.h"
#include "PlivenLook.h"
#include "Typefaces.h"

PanelPlaceholder::PanelPlaceholder (const juce::String& name) : juce::Component (name)
{
    // Neither the panel nor its children take clicks, so they reach the components underneath.
    setInterceptsMouseClicks (false, false);
}

void PanelPlaceholder::paint (juce::Graphics& g)
{
    const auto area = outlineArea (getLocalBounds());
    g.setColour (palette::panel);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (palette::line);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
    g.setColour (palette::faint);
    g.setFont (uiFont (12.5f, true));
    // The name sits inside a 10 by 6 inset and ends in an ellipsis when it does not fit.
    g.drawText (getName(), getLocalBounds().reduced (10, 6), juce::Justification::topRight, true);
}
