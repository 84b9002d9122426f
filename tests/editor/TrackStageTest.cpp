// The ROLL and FILL stage painted from the real processor's parameters and a view, read back
// pixel by pixel; the whole loop's lit beats against the beats the engine varies when it renders.

#include "../engine/TrackTestKit.h"
#include "FillTables.h"
#include "Palette.h"
#include "PanelTestKit.h"
#include "PlivenLook.h"
#include "RollStyles.h"
#include "TrackStage.h"

#include <set>

namespace trackstagetest
{

using namespace editortest;

namespace
{
// The stage as the window places it, 1088 x 400: lanes start at x 14, y 114, 1060 wide.
constexpr int laneX = 14, laneY = 114, laneW = 1060;
// The ROLL lane ends at y 358. The FILL lane is 208 high from y 114, so it ends at 322.
constexpr int rollLaneBottom = 114 + 244, fillLaneHeight = 208;

// The stage is built on the fixture's view. Its look-and-feel is cleared in TearDown before the
// stage is destroyed, so the stage no longer points to look when look goes away.
class TrackStageTest : public paneltest::PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        stage = std::make_unique<TrackStage> (view);
        stage->setLookAndFeel (&look);
        stage->setBounds (0, 0, 1088, 400);
    }

    void TearDown() override
    {
        stage->setLookAndFeel (nullptr);
        stage.reset();
        PanelTest::TearDown();
    }

    juce::Image paintStage (int page)
    {
        // stage selects the page that is painted: 1 for ROLL and 2 for FILL in these tests.
        stage->stage = page;
        return snapshot (*stage);
    }

    /** A pixel drawn in the accent colour (lit), rather than the grey of an unlit bar or cell. */
    static bool accented (juce::Colour c) { return c.getBlue() - c.getRed() > 40; }

    /** Whole-loop beats of cycle 0 that the page lights, for a 4-bar cycle. */
    std::set<int> litBeats (int seed, float amount)
    {
        processor->setParamValue ("fillAll", 1.0f);
        processor->setParamValue ("fillCycle", 2.0f); // 4 bars
        processor->setParamValue ("seed", (float) seed);
        processor->setParamValue ("fillAmount", amount);
        const auto image = paintStage (2);
        std::set<int> lit;
        // Each beat is 1060 / 16 = 66.25 px wide and is sampled at its centre, 100 px into the
        // lane. Beat 0, for example, is read at (47, 214).
        const float bb = (float) laneW / 16.0f;
        for (int b = 0; b < 16; ++b)
            if (accented (image.getPixelAt ((int) ((float) laneX + ((float) b + 0.5f) * bb), laneY + 100)))
                lit.insert (b);
        return lit;
    }

    PlivenLook look;
    std::unique_ptr<TrackStage> stage;
};

/** The beats of a 4-bar cycle whose rendered audio the engine changed, program all non-dry. */
std::set<int> beatsTheEngineVaries (int seed, float amount)
{
    using namespace tracktest;
    // Renders 16 beats of steady noise through the engine in whole-loop fill mode, fully dry
    // outside the fill, to find the beats whose audio it changed.
    Rig rig { rate, false, true };
    auto snap = trackSnapshot ({});
    rig.snapshot = snap.get();
    rig.params = quietTrackParams();
    rig.params.dry = 1.0f;
    rig.params.mode = Engine::modeFill;
    rig.params.fillCycle = 4;
    rig.params.fillAll = true;
    rig.params.fillAmount = amount;
    rig.params.seed = seed;
    snap->fill.count = 3;
    snap->fill.segments[0] = { fillReverse, 1.0f, 0.0f };
    snap->fill.segments[1] = { fillStutter, 0.5f, 0.0f };
    snap->fill.segments[2] = { fillGate, 1.0f, 0.0f };

    const auto in = steadyNoise (16 * beat);
    auto out = renderWithTail (rig, in, rig.engine->latency);
    // The latency is dropped so that output sample i lines up with input sample i.
    out.erase (out.begin(), out.begin() + rig.engine->latency);

    std::set<int> varied;
    // Each beat is compared only away from its edges, by twice the fade length, so fades spilling
    // over from neighbouring beats are not counted.
    const int margin = 2 * rig.engine->fillFadeLength;
    for (int b = 0; b < 16; ++b)
    {
        float difference = 0.0f;
        for (int i = b * beat + margin; i < (b + 1) * beat - margin; ++i)
            difference = std::max (difference, std::abs (out[(size_t) i] - in[(size_t) i]));
        // A beat counts as varied when any compared sample differs by more than 0.001.
        if (difference > 1e-3f)
            varied.insert (b);
    }
    return varied;
}
} // namespace

TEST_F (TrackStageTest, WholeLoopLightsTheBeatsTheEngineVaries)
{
    // A fixed set for seed 1 pins the pattern. The loop then checks that the stage and the engine
    // agree for three seeds and amounts.
    EXPECT_EQ (litBeats (1, 0.5f), (std::set<int> { 0, 1, 4, 7, 12, 13, 15 }));
    for (const auto& [seed, amount] : { std::pair { 1, 0.5f }, std::pair { 77, 0.3f }, std::pair { 998, 0.8f } })
        EXPECT_EQ (litBeats (seed, amount), beatsTheEngineVaries (seed, amount)) << "seed " << seed << " amount " << amount;

    // Amount 0 lights no beat, and amount 1 lights all 16.
    EXPECT_TRUE (litBeats (5, 0.0f).empty());
    EXPECT_EQ (litBeats (5, 1.0f).size(), 16u);

    // The next cycle lights other beats, as the engine varies them there.
    const auto first = litBeats (1, 0.5f);
    // 16.5 lies in the second 16-beat cycle. The expected beats come from wholeLoopChance with the
    // same seed, lit wherever 0.5 exceeds it.
    view.playBeat = 16.5;
    std::set<int> expected;
    for (int b = 0; b < 16; ++b)
        if (0.5f > pliven::wholeLoopChance (1, 1, b))
            expected.insert (b);
    EXPECT_EQ (litBeats (1, 0.5f), expected);
    EXPECT_NE (expected, first);
}

TEST_F (TrackStageTest, RollLightsTheStepsTheAmountLetsSound)
{
    // A step is 66.25 px wide, the same as a beat on the FILL page.
    const float sw = (float) laneW / 16.0f;
    for (int style = 0; style < 3; ++style)
        for (const float amount : { 0.0f, 0.3f, 0.75f, 1.0f })
        {
            processor->setParamValue ("rollStyle", (float) style);
            processor->setParamValue ("roll", amount);
            const auto image = paintStage (1);
            for (int i = 0; i < 16; ++i)
            {
                const float e = pliven::rollGhostLevel (style, i);
                const int x = (int) ((float) laneX + ((float) i + 0.5f) * sw);
                // A step is lit when its ghost level is above zero and at least 1 - amount. At
                // amount 0.3, for example, only levels of 0.7 or more are lit. A level of 0 is
                // never lit.
                EXPECT_EQ (accented (image.getPixelAt (x, rollLaneBottom - 3)), e > 0.0f && e >= 1.0f - amount)
                    << "style " << style << " amount " << amount << " step " << i;
                if (e == 0.0f)
                {
                    // A silent step still shows a stub 0.04 of the lane high, unlit.
                    EXPECT_FALSE (near (image.getPixelAt (x, rollLaneBottom - 3), palette::cell, 4));
                    // The stub is sampled at y 342 in the cell colour, brightened by 0.07 on every
                    // fourth step.
                    EXPECT_TRUE (near (image.getPixelAt (x, rollLaneBottom - 16), i % 4 == 0 ? palette::cell.brighter (0.07f)
                                                                                               : palette::cell, 4));
                }
            }
        }
}

TEST_F (TrackStageTest, AGhostFlashesOnItsStepForHalfABeat)
{
    processor->setParamValue ("rollStyle", 0.0f);
    processor->setParamValue ("roll", 1.0f);
    // x = 14 + 5.5 * 66.25 = 378, the centre of step 5.
    const int x = (int) (laneX + 5.5f * laneW / 16.0f);
    view.hits = { { 5.25, pliven::hitGap, 0, 0, 0, 1.0f } }; // step 5 of the bar from beat 4
    view.playing = true;

    // At 5.6 the hit at 5.25 is 0.35 beats old, less than half a beat. At 5.8 it is 0.55 beats
    // old, past the flash.
    view.playBeat = 5.6;
    const auto flashed = paintStage (1).getPixelAt (x, rollLaneBottom - 3);
    view.playBeat = 5.8;
    const auto after = paintStage (1).getPixelAt (x, rollLaneBottom - 3);
    EXPECT_TRUE (accented (flashed));
    EXPECT_TRUE (accented (after));
    EXPECT_GT (flashed.getBrightness(), after.getBrightness() + 0.1f) << "full accent while it flashes";
}

TEST_F (TrackStageTest, AFillLongerThanTheCycleFillsTheWholeCycle)
{
    processor->setParamValue ("fillAll", 0.0f);
    processor->setParamValue ("fillCycle", 0.0f);  // 1 bar
    // The fill is longer than the 1-bar cycle, so it is drawn from the cycle's start.
    processor->setParamValue ("fillLength", 4.0f); // 16 beats
    processor->editPattern ([] (auto&, auto&, pliven::FillProgram& fill) {
        fill.count = 2;
        fill.segments[0] = { pliven::fillStutter, 1.0f, 0.0f };
        fill.segments[1] = { pliven::fillDry, 0.0f, 0.0f };
    }, false);
    view.fill = processor->getFillProgram();
    const auto image = paintStage (2);
    // Samples 6 px in from each end of the lane, 10 px above the bottom of the FILL lane (y 312).
    EXPECT_TRUE (accented (image.getPixelAt (laneX + 6, laneY + fillLaneHeight - 10))) << "the fill starts at the cycle's start";
    EXPECT_FALSE (accented (image.getPixelAt (laneX + laneW - 6, laneY + fillLaneHeight - 10))) << "the DRY half is grey";

    // With a 4-bar cycle and a 1-bar fill, only the last quarter holds segments.
    processor->setParamValue ("fillCycle", 2.0f);
    processor->setParamValue ("fillLength", 2.0f);
    const auto quarter = paintStage (2);
    // The three-quarter point is x 809. Samples 10 px before it and 10 px after it fall on either
    // side of the fill's start.
    EXPECT_FALSE (accented (quarter.getPixelAt (laneX + laneW * 3 / 4 - 10, laneY + fillLaneHeight - 10)));
    EXPECT_TRUE (accented (quarter.getPixelAt (laneX + laneW * 3 / 4 + 10, laneY + fillLaneHeight - 10)));
}

TEST_F (TrackStageTest, SixteenSegmentsSplitTheProgramStrip)
{
    stage->stage = 2;
    view.fill.count = 16;
    // The cases put the strip at x 88 to 1073 and y 334 to 387. y 333 and y 388 fall outside it,
    // as do x 87 and x 1074.
    const int px = laneX + 74, right = laneX + laneW - 1, y = 400 - 12 - 27;
    struct Case { juce::Point<int> at; int segment; };
    for (const auto c : { Case { { px, y }, 0 }, Case { { right, y }, 15 }, Case { { px - 1, y }, -1 },
                          Case { { right + 1, y }, -1 }, Case { { px + 10, 400 - 12 - 54 }, 0 },
                          Case { { px + 10, 400 - 12 }, -1 }, Case { { px + 10, 400 - 12 - 55 }, -1 } })
        EXPECT_EQ (stage->programSegmentAt (c.at), c.segment) << c.at.toString();

    // With a single segment, the whole strip, right edge included, is segment 0.
    view.fill.count = 1;
    EXPECT_EQ (stage->programSegmentAt ({ right, y }), 0);
}

} // namespace trackstagetest
