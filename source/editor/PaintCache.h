#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

/** An image a panel paints once and then blits, until what it shows (the key) or its size changes.
    The timer repaints the rows 30 times a second while only the playhead and the levels move. */
template <typename Key>
class PaintCache
{
public:
    explicit PaintCache (juce::Image::PixelFormat imageFormat) : format (imageFormat) {}

    template <typename Paint>
    const juce::Image& get (const Key& key, int width, int height, Paint&& paint)
    {
        width = std::max (width, 1);
        height = std::max (height, 1);
        if (image.isNull() || ! (key == shown) || image.getWidth() != width || image.getHeight() != height)
        {
            image = juce::Image (format, width, height, true);
            juce::Graphics g (image);
            paint (g);
            shown = key;
        }
        return image;
    }

private:
    juce::Image::PixelFormat format;
    juce::Image image;
    Key shown {};
};
