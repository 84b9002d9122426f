// The guide strip painted into an image: clip notes, heard hits, the envelope of the guide's peaks
// and the drop highlight, read back as pixels.

#include "GuideStrip.h"
#include "Palette.h"
#include "PanelTestKit.h"
#include "PassWindow.h"

#include <memory>

namespace guidestriptest
{

namespace
{
class GuideStripTest : public paneltest::PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        view.clip = {};
        view.hits.clear();
        std::fill (std::begin (processor->engine.guidePeaks), std::end (processor->engine.guidePeaks), 0.0f);
        strip = std::make_unique<GuideStrip> (view);
        strip->setBounds (16, 92, 1088, 74);
    }

    void TearDown() override
    {
        strip.reset();
        PanelTest::TearDown();
    }

    float laneX (double beat) const
    {
        return PassWindow (view.pattern, view.playBeat).xOf (beat, 198.0f, (float) (strip->getWidth() - 198 - 6));
    }

    /** True when the pixel is clearly lighter than the lane's own colour. */
    static bool marked (const juce::Image& image, float x, int y)
    {
        return image.getPixelAt ((int) x, y).getBrightness() > palette::raised.getBrightness() + 0.08f;
    }

    std::unique_ptr<GuideStrip> strip;
};
} // namespace

TEST_F (GuideStripTest, ShortClipRepeatsUnderTheWindow)
{
    view.pattern = { 16, 16 }; // a 4-beat window
    view.playBeat = 5.0;
    view.clip.length = 1.0;
    view.clip.notes = { { 0.25, 0.25, 1.0f, 60, 1 } };
    const auto image = editortest::snapshot (*strip);

    // One pitch: lo = hi = 60, so the note bar sits at y 38..44 of the 74-pixel strip.
    for (int repeat = 0; repeat < 4; ++repeat)
        EXPECT_TRUE (marked (image, laneX (4.0 + repeat + 0.35), 41)) << repeat;
    EXPECT_FALSE (marked (image, laneX (4.0 + 0.75), 41));
}

TEST_F (GuideStripTest, HeardHitsGetAMarkerAndTheirNoteName)
{
    view.pattern = { 16, 16 };
    view.playBeat = 1.0;
    pliven::HitEvent hit;
    hit.beat = 2.0;
    hit.kind = pliven::hitGuide;
    hit.note = 60;
    pliven::HitEvent layerHit = hit; // a layer's trigger is not a guide hit
    layerHit.beat = 3.0;
    layerHit.kind = pliven::hitLayer;
    view.hits = { hit, layerHit };
    const auto image = editortest::snapshot (*strip);

    EXPECT_TRUE (marked (image, laneX (2.0), 8));   // the triangle
    EXPECT_TRUE (marked (image, laneX (2.0), 50));  // the line
    EXPECT_FALSE (marked (image, laneX (3.0), 50));
    bool named = false;                             // the name "C3" right of the line
    for (int x = (int) laneX (2.0) + 5; x < (int) laneX (2.0) + 20; ++x)
        for (int y = 9; y < 19; ++y)
            named = named || image.getPixelAt (x, y).getBlue() > 180;
    EXPECT_TRUE (named);
}

TEST_F (GuideStripTest, EnvelopeOfALongPassShowsOnlyTheBeatsThePeaksHold)
{
    std::fill (std::begin (processor->engine.guidePeaks), std::end (processor->engine.guidePeaks), 0.8f);
    view.pattern = { 8, 64 }; // 32 beats, twice what the peaks hold
    view.playBeat = 40.0;
    view.hits = { pliven::HitEvent { 33.0, pliven::hitGuide, 0, -1, 0, 1.0f } }; // no empty hint over the lane
    const auto image = editortest::snapshot (*strip);
    const int centre = 6 + 62 / 2 + 10;
    EXPECT_TRUE (marked (image, laneX (36.5), centre));
    EXPECT_FALSE (marked (image, laneX (44.5), centre)); // would repeat beat 28.5
    EXPECT_FALSE (marked (image, laneX (60.5), centre));
}

TEST_F (GuideStripTest, DropTargetIsOutlined)
{
    view.dropTarget = -1;
    const auto image = editortest::snapshot (*strip);
    EXPECT_TRUE (editortest::near (image.getPixelAt (1, 37), palette::accent, 40));
    view.dropTarget = 0;
    EXPECT_FALSE (editortest::near (editortest::snapshot (*strip).getPixelAt (1, 37), palette::accent, 40));
}

class InstrumentGuideStripTest : public GuideStripTest
{
protected:
    void SetUp() override
    {
        instrument = true;
        GuideStripTest::SetUp();
    }
};

TEST_F (InstrumentGuideStripTest, DrawsNoEnvelope)
{
    std::fill (std::begin (processor->engine.guidePeaks), std::end (processor->engine.guidePeaks), 0.8f);
    view.hits = { pliven::HitEvent { 0.5, pliven::hitGuide, 0, -1, 0, 1.0f } };
    const auto image = editortest::snapshot (*strip);
    EXPECT_FALSE (marked (image, laneX (2.5), 47));
}

} // namespace guidestriptest
