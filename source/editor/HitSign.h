#pragma once

#include <juce_graphics/juce_graphics.h>

/** The rhythm pictures' sign for a hit, "▮". None of our faces has a glyph for it, so wherever a
    line of text holds it, the sign is drawn as a shape: an upright bar as tall as a capital, in a
    slot as wide as a figure. */
constexpr juce::juce_wchar hitSign = 0x25ae;

/** The width of one line of text in the font, each hit sign counted as its slot. */
float hitSignTextWidth (const juce::Font& font, const juce::String& text);

/** Draws one line of text left-aligned and vertically centred in the area, each hit sign as its
    bar on the baseline, in the context's current colour. */
void drawHitSignText (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                      juce::Rectangle<float> area);
