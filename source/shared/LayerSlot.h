#pragma once

#include "Pattern.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

namespace pliven
{
struct SampleData;

enum LayerSource : int32_t { sourceEmpty = 0, sourceSample = 1, sourceTrack = 2 };

constexpr int numSoundLayers = 4;
constexpr int numSlots = 5;     // four sound layers and the guide audio clip
constexpr int guideClipSlot = 4;

/** One model slot: a sound layer (slots 0..3) or the guide audio clip (slot 4). */
struct LayerSlot
{
    int32_t source = sourceEmpty;               // 0 empty, 1 sample, 2 the track itself
    std::shared_ptr<SampleData> sample;         // set when source is 1 and the sample is present
    int32_t builtin = -1;                       // built-in sound index, -1 for any other source
    juce::String name;                          // sample name, built-in name or "TRACK"
    juce::String path;                          // file of a sample that could not be found on restore
    StepArray steps {};
    int32_t start = 0;                          // first frame of the playing region
    int32_t end = 0;                            // end frame (exclusive)
    std::vector<int32_t> slices;                // slice start frames, ascending
    int32_t sliceMode = 0;                      // 0 transients .. 4 1/32 grid, 5 manual, 6 none
    float sliceSense = 0.6f;                    // 0..1
    double bars = 0.0;                          // 0 automatic, -1 free, > 0 bars of 4 beats
    int32_t root = -1;                          // MIDI note, -1 automatic
    bool loading = false;                       // a file load for this slot is running
};

/** Makes a slot re-play the track's own hits: no sample, no file, no slices; the steps stay. */
inline void makeTrackItself (LayerSlot& layer)
{
    layer.source = sourceTrack;
    layer.sample = nullptr;
    layer.builtin = -1;
    layer.name = "TRACK";
    layer.path = {};
    layer.loading = false;
    layer.slices.clear();
}
} // namespace pliven
