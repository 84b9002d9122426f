// Trims and cuts on the detail panel's waveform: the region stays inside the sample and only cuts
// that are drawn can be grabbed.

#include "SampleData.h"
#include "WaveformGestures.h"

#include <gtest/gtest.h>

#include <memory>

namespace waveformgesturestest
{

using namespace waveformGestures;

namespace
{
pliven::LayerSlot layerOf (int frames, int start, int end, std::vector<int32_t> slices = {})
{
    auto sample = std::make_shared<pliven::SampleData>();
    sample->frames = frames;
    pliven::LayerSlot layer;
    layer.source = pliven::sourceSample;
    layer.sample = sample;
    layer.start = start;
    layer.end = end;
    layer.slices = std::move (slices);
    return layer;
}
} // namespace

TEST (WaveformMap, FramesMapToTheWaveformArea)
{
    const auto layer = layerOf (6460, 0, 6460);
    const WaveformMap map (layer);
    EXPECT_FLOAT_EQ (map.xOfSample (0), 12.0f);
    EXPECT_FLOAT_EQ (map.xOfSample (3230), 12.0f + 323.0f);
    EXPECT_EQ (map.sampleAt (12.0f + 323.0f), 3230);
    EXPECT_EQ (map.sampleAt (0.0f), 0);
    EXPECT_EQ (map.sampleAt (900.0f), 6459);
    EXPECT_EQ (map.endAt (657.0f), 6450);
    EXPECT_EQ (map.endAt (658.0f), 6460); // past the right edge: the whole sample

    const WaveformMap none (pliven::LayerSlot {}); // no sample: one frame, everything maps to 0
    EXPECT_EQ (none.sampleAt (400.0f), 0);
    EXPECT_TRUE (WaveformMap::contains (12.0f, 26.0f));
    EXPECT_FALSE (WaveformMap::contains (658.0f, 50.0f));
    EXPECT_FALSE (WaveformMap::contains (100.0f, 130.0f));
}

TEST (WaveformMap, OnlyDrawnCutsAfterTheStartAreHit)
{
    // 6460 frames over 646 pixels: 10 frames a pixel.
    const auto layer = layerOf (6460, 1000, 5000, { 1000, 2000, 2030, 5000, 6000 });
    const WaveformMap map (layer);
    struct Case { float x; int index; };
    for (const auto c : { Case { map.xOfSample (1000), -1 },     // the cut at the start is never selected
                          Case { map.xOfSample (2000) - 1.0f, 1 },
                          Case { map.xOfSample (2020), 2 },       // nearer 2030 than 2000
                          Case { map.xOfSample (2000) - 5.5f, -1 },
                          Case { map.xOfSample (5000), -1 },      // at the end: not drawn
                          Case { map.xOfSample (6000), -1 } })    // right of the region: not drawn
        EXPECT_EQ (map.cutAt (layer, c.x), c.index) << c.x;
}

TEST (WaveformGestures, TrimsStayInsideTheSample)
{
    struct Case { int frames, start, end; bool isStart; int to; int wantStart, wantEnd; };
    for (const auto c : { Case { 48000, 0, 48000, true, 47900, 47488, 48000 },  // 512 before the end
                          Case { 48000, 0, 48000, true, -50, 0, 48000 },
                          Case { 48000, 1000, 48000, false, 1100, 1000, 1512 }, // 512 after the start
                          Case { 48000, 1000, 20000, false, 90000, 1000, 48000 }, // never past the last frame
                          Case { 300, 0, 300, false, 100, 0, 300 },           // shorter than 512: the whole sample
                          Case { 300, 0, 300, true, 200, 0, 300 },
                          Case { 1000, 0, 5000, true, 900, 488, 1000 },       // a stored end past the sample is mended
                          Case { 1000, 900, 1000, false, 950, 488, 1000 } })  // a start too near the end moves back
    {
        auto layer = layerOf (c.frames, c.start, c.end);
        if (c.isStart)
            trimStart (layer, c.to);
        else
            trimEnd (layer, c.to);
        EXPECT_EQ (layer.start, c.wantStart) << c.frames << (c.isStart ? " start to " : " end to ") << c.to;
        EXPECT_EQ (layer.end, c.wantEnd) << c.frames << (c.isStart ? " start to " : " end to ") << c.to;
    }

    pliven::LayerSlot empty; // the sample was removed during the drag: nothing changes
    empty.end = 77;
    trimEnd (empty, 5000);
    trimStart (empty, 30);
    EXPECT_EQ (empty.start, 0);
    EXPECT_EQ (empty.end, 77);
}

TEST (WaveformGestures, CutsKeepTheirDistanceAndTurnManual)
{
    auto small = layerOf (48000, 0, 129);
    EXPECT_FALSE (addCut (small, 64));
    EXPECT_FALSE (addCut (small, 65)); // 129-frame region: no frame lies 64 inside both ends
    EXPECT_TRUE (small.slices.empty());
    EXPECT_EQ (small.sliceMode, 0);

    auto layer = layerOf (48000, 1000, 9000, { 1000, 4000 });
    EXPECT_TRUE (addCut (layer, 2000));
    EXPECT_EQ (layer.slices, (std::vector<int32_t> { 1000, 2000, 4000 }));
    EXPECT_EQ (layer.sliceMode, 5);

    struct Case { int index, to, want; };
    for (const auto c : { Case { 1, 100, 1064 }, Case { 1, 3990, 3936 }, Case { 1, 2500, 2500 },
                          Case { 2, 9500, 8936 }, Case { 0, 5000, 1936 } }) // index 0: from the region start
    {
        auto moved = layer;
        moveCut (moved, c.index, c.to);
        EXPECT_EQ (moved.slices[(size_t) c.index], c.want) << c.index << " to " << c.to;
    }

    auto crowded = layerOf (48000, 0, 9000, { 1000, 1100, 1128 });
    crowded.sliceMode = 0;
    moveCut (crowded, 1, 5000); // a gap of 128 frames: the cut stays, the mode still turns manual
    EXPECT_EQ (crowded.slices[1], 1100);
    EXPECT_EQ (crowded.sliceMode, 5);

    removeCut (crowded, 7);
    EXPECT_EQ (crowded.slices.size(), 3u);
    removeCut (crowded, 0);
    EXPECT_EQ (crowded.slices, (std::vector<int32_t> { 1100, 1128 }));
}

} // namespace waveformgesturestest
