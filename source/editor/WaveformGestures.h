#pragma once

#include "LayerSlot.h"

/** The detail panel's waveform: how frames of the layer's sample map to pixels, and the trims and
    cuts the mouse makes on it. Every edit keeps the region inside the sample. */
class WaveformMap
{
public:
    static constexpr float left = 12.0f;
    static constexpr float top = 26.0f;
    static constexpr float width = 646.0f;
    static constexpr float height = 104.0f;

    explicit WaveformMap (const pliven::LayerSlot& layer);

    float xOfSample (int frame) const;
    int sampleAt (float x) const;
    /** The region end under x: as sampleAt, but at or past the right edge the sample's end, so a
        trim can give the region back its last frame. */
    int endAt (float x) const;
    /** The drawn cut (inside the region, after its start) within 5 pixels of x nearest to it, as
        an index into the layer's slice list; -1 when there is none. */
    int cutAt (const pliven::LayerSlot& layer, float x) const;
    static bool contains (float x, float y) { return x >= left && x < left + width && y >= top && y < top + height; }

private:
    int frames;
};

namespace waveformGestures
{
/** Frames a new or moved cut keeps from its neighbours and the region's ends. */
constexpr int cutMargin = 64;
/** The shortest region a trim leaves, for a sample at least this long. */
constexpr int minTrimFrames = 512;

/** A cut is drawn when it lies inside the region: start <= cut < end. */
bool isDrawn (const pliven::LayerSlot& layer, int cut);
/** Moves the region start to `frame`, keeping min(512, frames) before the end. */
void trimStart (pliven::LayerSlot& layer, int frame);
/** Moves the region end to `frame`: never past the sample's end, min(512, frames) after the start. */
void trimEnd (pliven::LayerSlot& layer, int frame);
/** Adds a cut at `frame` when it lies more than 64 frames inside the region; true when added. */
bool addCut (pliven::LayerSlot& layer, int frame);
/** Moves cut `index` to `frame`, 64 frames short of its neighbours; the cuts become manual. */
void moveCut (pliven::LayerSlot& layer, int index, int frame);
void removeCut (pliven::LayerSlot& layer, int index);
} // namespace waveformGestures
