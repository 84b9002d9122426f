#pragma once

#include "Pattern.h"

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

/** The guide's loudness under column `column` of a lane `columns` wide, 0..1, from the engine's
    ring of peak bins. The ring holds the latest 16 beats; a pass longer than that shows only
    those and leaves the rest of its lane empty rather than drawing the same beats twice. */
float guideEnvelopeAt (const float* peaks, int column, int columns, const PassWindow& window, double songBeat);
