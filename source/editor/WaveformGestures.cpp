/*
 * Maps a layer sample's frames to waveform pixels and applies mouse trims and cut edits to the
 * layer. Every cut edit marks the slices as manual. Trims keep start before end with at least
 * min(512, frames) between them. addCut keeps the slice list sorted, and moveCut relies on that to
 * find each cut's neighbours.
 */
#include "WaveformGestures.h"

#include "SampleData.h"

#include <algorithm>
#include <cmath>

namespace
{
// The sliceMode value every cut edit writes.
constexpr int32_t manualSlices = 5;

int frameCount (const pliven::LayerSlot& layer)
{
    return layer.sample != nullptr ? std::max (layer.sample->frames, 0) : 0;
}

int shortestRegion (int frames)
{
    return std::min (waveformGestures::minTrimFrames, frames);
}
} // namespace

WaveformMap::WaveformMap (const pliven::LayerSlot& layer)
    : frames (std::max (frameCount (layer) < 2 ? 1 : frameCount (layer), 1))
{
}

float WaveformMap::xOfSample (int frame) const
{
    return (float) frame / (float) frames * width + left;
}

int WaveformMap::sampleAt (float x) const
{
    return std::clamp ((int) ((x - left) / width * (float) frames), 0, frames - 1);
}

int WaveformMap::endAt (float x) const
{
    // Only x at or past the right edge reaches frames itself, one past sampleAt's largest result.
    return x >= left + width ? frames : sampleAt (x);
}

int WaveformMap::cutAt (const pliven::LayerSlot& layer, float x) const
{
    int nearest = -1;
    // Starts at the 5-pixel reach, so only cuts strictly closer are taken. Cuts at or before the
    // region start are skipped.
    float nearestDistance = 5.0f;
    for (size_t i = 0; i < layer.slices.size(); ++i)
    {
        const int cut = layer.slices[i];
        if (cut <= layer.start || ! waveformGestures::isDrawn (layer, cut))
            continue;
        const float distance = std::abs (xOfSample (cut) - x);
        if (distance < nearestDistance)
        {
            nearestDistance = distance;
            nearest = (int) i;
        }
    }
    return nearest;
}

namespace waveformGestures
{
bool isDrawn (const pliven::LayerSlot& layer, int cut)
{
    return cut >= layer.start && cut < layer.end;
}

void trimStart (pliven::LayerSlot& layer, int frame)
{
    const int frames = frameCount (layer);
    if (frames <= 0)
        return;
    // End is clamped into [shortest, frames] first, so the start bound below is valid. For
    // example, with 1000 frames and end 1000, asking for frame 700 gives start 488. A 300-frame
    // sample keeps start at 0.
    layer.end = std::clamp (layer.end, shortestRegion (frames), frames);
    layer.start = std::clamp (frame, 0, std::max (layer.end - shortestRegion (frames), 0));
}

void trimEnd (pliven::LayerSlot& layer, int frame)
{
    const int frames = frameCount (layer);
    if (frames <= 0)
        return;
    const int gap = shortestRegion (frames);
    // The mirror of trimStart: start is pulled in first, then end lands between start + gap and
    // the sample's end.
    layer.start = std::clamp (layer.start, 0, frames - gap);
    layer.end = std::clamp (frame, layer.start + gap, frames);
}

bool addCut (pliven::LayerSlot& layer, int frame)
{
    // Both margins are strict: in a region from 0 to 1000, only frames 65 to 935 are accepted.
    if (! (layer.start + cutMargin < frame && frame < layer.end - cutMargin))
        return false;
    layer.slices.push_back (frame);
    // Sorting keeps index order equal to frame order, which moveCut's neighbour bounds depend on.
    std::sort (layer.slices.begin(), layer.slices.end());
    layer.sliceMode = manualSlices;
    return true;
}

void moveCut (pliven::LayerSlot& layer, int index, int frame)
{
    const int count = (int) layer.slices.size();
    if (index < 0 || index >= count)
        return;
    const int lo = (index == 0 ? layer.start : layer.slices[(size_t) index - 1]) + cutMargin;
    const int hi = (index == count - 1 ? layer.end : layer.slices[(size_t) index + 1]) - cutMargin;
    // When the neighbours are closer than two margins, the cut stays put, but the mode is still
    // set to manual.
    if (lo < hi)
        layer.slices[(size_t) index] = std::clamp (frame, lo, hi);
    layer.sliceMode = manualSlices;
}

void removeCut (pliven::LayerSlot& layer, int index)
{
    if (index < 0 || index >= (int) layer.slices.size())
        return;
    layer.slices.erase (layer.slices.begin() + index);
    layer.sliceMode = manualSlices;
}
} // namespace waveformGestures
