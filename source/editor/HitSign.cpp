/*
 * Measures and draws single lines of text in which the hit sign stands in for a glyph the fonts
 * lack. forEachPart splits a string at each sign, calling one callback per run of text and another
 * per sign. The width sums each run's width plus one slot per sign. Drawing advances a shared x
 * cursor: glyphs for each run and a filled bar for each sign. signShape takes the slot from the
 * width of "0" and the bar's height from the outline of a capital H.
 */
#include "HitSign.h"

namespace
{
struct SignShape
{
    float slot, width, height;
};

SignShape signShape (const juce::Font& font)
{
    juce::GlyphArrangement capital;
    capital.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path outline;
    capital.createPath (outline);
    const float slot = font.getStringWidthFloat ("0");
    // The bar is half the slot wide; a slot of 8 px gives a 4 px bar with 2 px on either side (see
    // the fill below).
    return { slot, slot * 0.5f, outline.getBounds().getHeight() };
}

/** Calls run (text) for each stretch of text between hit signs and sign() for each sign, in order. */
template <typename Run, typename Sign>
void forEachPart (const juce::String& text, Run&& run, Sign&& sign)
{
    auto start = text.getCharPointer();
    for (auto p = start; ! p.isEmpty(); ++p)
        if (*p == hitSign)
        {
            // Two adjacent signs leave an empty run, which is skipped.
            if (p != start)
                run (juce::String (start, p));
            sign();
            start = p + 1;
        }
    if (! start.isEmpty())
        run (juce::String (start));
}
} // namespace

float hitSignTextWidth (const juce::Font& font, const juce::String& text)
{
    const auto shape = signShape (font);
    float width = 0.0f;
    forEachPart (text, [&] (const juce::String& run) { width += font.getStringWidthFloat (run); },
                 [&] { width += shape.slot; });
    return width;
}

void drawHitSignText (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                      juce::Rectangle<float> area)
{
    const auto shape = signShape (font);
    // Centred as the framework centres a single line: the line's full height in the area.
    const float baseline = area.getCentreY() - font.getHeight() / 2.0f + font.getAscent();
    float x = area.getX();
    forEachPart (text,
                 [&] (const juce::String& run) {
                     juce::GlyphArrangement line;
                     line.addLineOfText (font, run, x, baseline);
                     line.draw (g);
                     // Each run advances x by the same width hitSignTextWidth counts, so drawing
                     // and measuring stay in step.
                     x += font.getStringWidthFloat (run);
                 },
                 [&] {
                     g.fillRect (x + (shape.slot - shape.width) / 2.0f, baseline - shape.height, shape.width, shape.height);
                     x += shape.slot;
                 });
}
