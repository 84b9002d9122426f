/*
 * Draws the favourite star as a ten-point path, filled when favourite is set and outlined
 * otherwise.
 */
#include "FavouriteStar.h"

#include <cmath>

namespace orlenby
{
FavouriteStar::FavouriteStar() : juce::Button ("Favourite") {}

void FavouriteStar::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A press shrinks the star from 16 to 14 pixels and shifts its box by one, which keeps the
    // centre: cx is (w - 16) / 2 + 8 either way.
    const float size = down ? 14.0f : 16.0f;
    const float shift = down ? 1.0f : 0.0f;
    const float left = (float) (getWidth() - 16) / 2.0f + shift;
    const float top = (float) (getHeight() - 16) / 2.0f + shift;
    const float outer = size / 2.0f, inner = 0.45f * outer;
    const float cx = left + outer, cy = top + outer;

    juce::Path star;
    // Points alternate between the outer radius and the inner one (0.45 of it) every pi/5,
    // starting at -pi/2 so the first tip points straight up.
    for (int k = 0; k < 10; ++k)
    {
        const float radius = k % 2 == 0 ? outer : inner;
        const float angle = (float) k * juce::MathConstants<float>::pi / 5.0f - juce::MathConstants<float>::halfPi;
        const juce::Point<float> point (cx + radius * std::cos (angle), cy + radius * std::sin (angle));
        if (k == 0)
            star.startNewSubPath (point);
        else
            star.lineTo (point);
    }
    star.closeSubPath();

    if (favourite)
    {
        g.setColour (onColour);
        g.fillPath (star);
    }
    else
    {
        g.setColour (highlighted ? onColour.withAlpha (0.8f) : offColour);
        g.strokePath (star, juce::PathStrokeType (1.4f));
    }
}
} // namespace orlenby
