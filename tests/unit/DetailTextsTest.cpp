// What the detail panel's LOOP, SLICES and ROOT chips read for a layer.

#include "DetailTexts.h"
#include "SampleData.h"

#include <gtest/gtest.h>

#include <memory>

namespace detailtextstest
{

namespace
{
// The layer holds one second of audio at 48 kHz. detectedBars becomes the sample's own bar count,
// and a root pitch of -1 marks it as unpitched, as the ROOT tests below show.
pliven::LayerSlot sampleLayer (double detectedBars, bool oneShot, float rootPitch)
{
    auto sample = std::make_shared<pliven::SampleData>();
    sample->frames = 48000;
    sample->bars = detectedBars;
    sample->oneShot = oneShot;
    sample->rootPitch = rootPitch;
    pliven::LayerSlot layer;
    layer.source = pliven::sourceSample;
    layer.sample = sample;
    return layer;
}
} // namespace

TEST (DetailTexts, LoopChip)
{
    struct Case { double bars, detected; bool oneShot; const char* text; };
    // A layer bar count of 0 means AUTO and shows the detected bars: whole counts with no
    // decimals, 0.5 and 0.25 with two, and 1.5 with one. Detected 0 shows ONE-SHOT or FREE,
    // following the sample's flag. A layer count below one bar is shown in beats at four beats a
    // bar, so 0.5 reads 2 BEAT; -1 reads FREE.
    for (const auto c : { Case { 0.0, 0.0, true, "LOOP  AUTO (ONE-SHOT)" }, Case { 0.0, 0.0, false, "LOOP  AUTO (FREE)" },
                          Case { 0.0, 2.0, false, "LOOP  AUTO 2 BAR" }, Case { 0.0, 0.5, false, "LOOP  AUTO 0.50 BAR" },
                          Case { 0.0, 0.25, false, "LOOP  AUTO 0.25 BAR" }, Case { 0.0, 16.0, false, "LOOP  AUTO 16 BAR" },
                          Case { 0.0, 1.5, false, "LOOP  AUTO 1.5 BAR" }, Case { 0.5, 2.0, false, "LOOP  2 BEAT" },
                          Case { 0.25, 2.0, false, "LOOP  1 BEAT" }, Case { 4.0, 2.0, false, "LOOP  4 BAR" },
                          Case { -1.0, 2.0, false, "LOOP  FREE" } })
    {
        auto layer = sampleLayer (c.detected, c.oneShot, -1.0f);
        layer.bars = c.bars;
        EXPECT_EQ (detailTexts::loopChip (layer), c.text);
    }
    // A default layer has no sample and shows AUTO with no detail.
    EXPECT_EQ (detailTexts::loopChip (pliven::LayerSlot {}), "LOOP  AUTO");
}

TEST (DetailTexts, SlicesAndRootChips)
{
    auto layer = sampleLayer (1.0, false, 57.4f);
    layer.slices = { 0, 100, 200 };
    struct SliceCase { int mode; const char* text; };
    // The count 3 comes from the three slice points, whatever the mode. Modes 6 and 9 both show
    // NONE, and -2 shows TRANSIENT.
    for (const auto c : { SliceCase { 0, "SLICES  TRANSIENT  3" }, SliceCase { 3, "SLICES  1/16  3" }, SliceCase { 5, "SLICES  MANUAL  3" },
                          SliceCase { 6, "SLICES  NONE  3" }, SliceCase { 9, "SLICES  NONE  3" }, SliceCase { -2, "SLICES  TRANSIENT  3" } })
    {
        layer.sliceMode = c.mode;
        EXPECT_EQ (detailTexts::slicesChip (layer), c.text);
    }

    // A detected pitch of 57.4 is shown as A2, in the naming where note 60 is C3; AUTO marks it as
    // detected.
    EXPECT_EQ (detailTexts::rootChip (layer), "ROOT  A2  AUTO");
    EXPECT_EQ (detailTexts::detectedRoot (layer), "A2");
    layer.root = 60;
    // An explicit root of 60 replaces the detected one and drops AUTO.
    EXPECT_EQ (detailTexts::rootChip (layer), "ROOT  C3");

    auto unpitched = sampleLayer (0.0, true, -1.0f);
    // With no detected pitch, C3 is shown with a question mark; a layer without a sample shows a
    // dash instead.
    EXPECT_EQ (detailTexts::rootChip (unpitched), "ROOT  C3 ?  AUTO");
    EXPECT_EQ (detailTexts::detectedRoot (unpitched), "unpitched: C3");
    EXPECT_EQ (detailTexts::detectedRoot (pliven::LayerSlot {}), "unpitched: C3");
    EXPECT_EQ (detailTexts::slicesChip (pliven::LayerSlot {}), "SLICES  -");
    EXPECT_EQ (detailTexts::rootChip (pliven::LayerSlot {}), "ROOT  -");
}

} // namespace detailtextstest
