#pragma once

#include "Pattern.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The stretch of song time the guide strip and the layer rows show: one pass of the pattern,
    the pass the song position is in. */
struct PassWindow
{
    PassWindow (const pliven::Pattern& pattern, double songBeat);

    /** The x of a beat in a lane that starts at `left` and is `width` wide. */
    float xOf (double beat, float left, float width) const { return (float) ((beat - start) / span * width + left); }
    bool contains (double beat) const { return beat >= start && beat < start + span; }

    double span;  // beats, at least a quarter beat
    double start; // beat where the current pass began
};

/** Adds the markers of a pass as the small downward triangles of drawTriangle, to be filled in one
    pass of the renderer: one marker per event of the pass that `wanted` accepts, at its beat. */
template <typename Event, typename Wanted>
juce::Path passMarkers (const std::vector<Event>& events, const PassWindow& window, float left, float width, float top,
                        float size, Wanted&& wanted)
{
    juce::Path markers;
    for (const auto& e : events)
        if (wanted (e) && window.contains (e.beat))
        {
            const float x = window.xOf (e.beat, left, width);
            markers.addTriangle (x - size / 2.0f, top, x + size / 2.0f, top, x, top + size);
        }
    return markers;
}

/** The guide's loudness under column `column` of a lane `columns` wide, 0..1, from the engine's
    ring of peak bins. The ring holds the latest 16 beats; a pass longer than that shows only
    those and leaves the rest of its lane empty rather than drawing the same beats twice. */
float guideEnvelopeAt (const float* peaks, int column, int columns, const PassWindow& window, double songBeat);
