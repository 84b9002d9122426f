// The step grid's geometry and what a drag does to the steps, away from any window.

#include "PatternGestures.h"
#include "StepGrid.h"

#include <gtest/gtest.h>

namespace patterngesturestest
{

using namespace patternGestures;

// The 16 cells share the 890 pixels right of a 198-pixel header, so each is 55.625 wide; a cell's
// bounds start 26 pixels down and fill the remaining 44 of the 70.
TEST (StepGrid, CellsShareTheWidthRightOfTheHeader)
{
    const StepGrid grid (1088, 70, 16); // 890 pixels over 16 cells
    EXPECT_FLOAT_EQ (grid.stepWidth, 890.0f / 16.0f);
    EXPECT_EQ (grid.stepBounds (2), juce::Rectangle<float> (198.0f + 2.0f * 890.0f / 16.0f, 26.0f, 890.0f / 16.0f, 44.0f));

    struct Case { float x; int cell; };
    // The cases fit the offset from 198 being divided by the step width and clamped: 253 gives
    // 0.99 and cell 0, 254 gives 1.01 and cell 1, 150 gives -0.86, which truncates to 0, and 5000
    // stops at cell 15.
    for (const auto c : { Case { 150.0f, 0 },  // left of the grid truncates toward zero
                          Case { 198.0f, 0 }, Case { 253.0f, 0 }, Case { 254.0f, 1 },
                          Case { 1087.0f, 15 }, Case { 5000.0f, 15 } })
        EXPECT_EQ (grid.stepAt (c.x), c.cell) << c.x;

    // A length of 0 is raised to 1, so stepAt still answers cell 0, and a grid only 10 high, under
    // the 26-pixel top offset, gives cells of no height.
    const StepGrid empty (100, 10, 0); // no width left and a length below 1
    EXPECT_EQ (empty.length, 1);
    EXPECT_EQ (empty.stepAt (500.0f), 0);
    EXPECT_EQ (empty.stepBounds (0).getHeight(), 0.0f);
}

TEST (StepGrid, DrawnStepIsTheHeldStepCoveringTheCell)
{
    pliven::StepArray steps {};
    steps[2] = onStep();
    steps[2].length = 3;  // covers 2, 3, 4
    steps[8] = onStep();  // covers 8

    // drawnStepAt gives the index of the sounding step whose length reaches the cell, or -1; cell
    // 5 lies just past the three cells of step 2.
    struct Case { int cell, drawn; };
    for (const auto c : { Case { 0, -1 }, Case { 1, -1 }, Case { 2, 2 }, Case { 4, 2 }, Case { 5, -1 },
                          Case { 8, 8 }, Case { 9, -1 }, Case { 63, -1 } })
        EXPECT_EQ (drawnStepAt (steps, c.cell), c.drawn) << c.cell;

    steps[2].length = 0; // a stored length of 0 still covers its own cell
    EXPECT_EQ (drawnStepAt (steps, 2), 2);
    EXPECT_EQ (drawnStepAt (steps, 3), -1);
}

TEST (PatternGestures, VelocityAndPitchFollowThePointer)
{
    struct VelocityCase { float atPress; int dy; float velocity; };
    // The cases fit an upward drag adding 1.0 of velocity over 70 pixels, clamped to 0.05 and 1:
    // from 0.8, seven pixels up adds 0.1 and seventy down stops at 0.05.
    for (const auto c : { VelocityCase { 0.3f, -70, 1.0f }, VelocityCase { 0.3f, -200, 1.0f },
                          VelocityCase { 0.8f, 70, 0.05f }, VelocityCase { 0.8f, -7, 0.9f },
                          VelocityCase { 0.5f, 0, 0.5f } })
    {
        pliven::Step step = onStep();
        dragVelocity (step, c.atPress, c.dy);
        EXPECT_NEAR (step.velocity, c.velocity, 1.0e-6f) << c.atPress << " dragged " << c.dy;
    }

    struct PitchCase { int atPress, dy, pitch; };
    // Pitch moves in whole semitones against dy and stays within 24 either way; from 0, five
    // pixels down changes nothing, six lowers it by one.
    for (const auto c : { PitchCase { 0, 5, 0 }, PitchCase { 0, 6, -1 }, PitchCase { 0, -11, 1 },
                          PitchCase { 20, -60, 24 }, PitchCase { -20, 60, -24 }, PitchCase { 3, -5, 3 } })
    {
        pliven::Step step = onStep();
        dragPitch (step, c.atPress, c.dy);
        EXPECT_EQ (step.pitch, c.pitch) << c.atPress << " dragged " << c.dy;
    }
}

TEST (PatternGestures, LengthDragSwallowsTheStepsItCovers)
{
    struct Case { int step, cell, length; std::vector<int> stillOn; };
    // The dragged length covers the target cell, from 1 up to 16, and the steps inside it are
    // turned off; from 60 to 63 the length is 4 and step 61 goes.
    for (const auto& c : { Case { 0, 3, 4, { 0, 6, 60, 61 } },        // 1, 2 and 3 are swallowed, 6 stays
                           Case { 0, 0, 1, { 0, 1, 2, 6, 60, 61 } },  // a drag back to the step's own cell
                           Case { 2, 1, 1, { 0, 1, 2, 6, 60, 61 } },  // left of the step: still one step
                           Case { 0, 40, 16, { 0, 60, 61 } },         // never beyond 16 steps
                           Case { 60, 63, 4, { 0, 1, 2, 6, 60 } } })   // up to the last of the 64 steps
    {
        pliven::StepArray steps {};
        for (const int s : { 0, 1, 2, 6, 60, 61 })
            steps[(size_t) s] = onStep();
        dragLength (steps, c.step, c.cell);

        EXPECT_EQ (steps[(size_t) c.step].length, c.length) << c.step << " to " << c.cell;
        std::vector<int> on;
        for (int s = 0; s < pliven::maxSteps; ++s)
            if (steps[(size_t) s].on != 0)
                on.push_back (s);
        EXPECT_EQ (on, c.stillOn) << c.step << " to " << c.cell;
    }
}

TEST (PatternGestures, RatchetsCycleAndTriggersMapToTheChips)
{
    pliven::Step step = onStep();
    std::vector<int> seen;
    for (int k = 0; k < 5; ++k)
    {
        cycleRatchet (step);
        seen.push_back (step.ratchet);
    }
    EXPECT_EQ (seen, (std::vector<int> { 2, 3, 4, 1, 2 }));

    // 0 when neither rhythm nor pattern is set, 1 for rhythm only, 2 for pattern only, and 3 or 4
    // when both are, by inGaps.
    struct Case { bool rhythm, pattern, inGaps; int trigger; };
    for (const auto c : { Case { false, false, false, 0 }, Case { false, false, true, 0 }, Case { true, false, true, 1 },
                          Case { false, true, true, 2 }, Case { true, true, false, 3 }, Case { true, true, true, 4 } })
        EXPECT_EQ (triggerFor (c.rhythm, c.pattern, c.inGaps), c.trigger);
}

} // namespace patterngesturestest
