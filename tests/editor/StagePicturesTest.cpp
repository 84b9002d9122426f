// Pictures of the whole window on the ROLL and FILL pages and with the SETTINGS open, in both
// builds, for a person to look at. Written to editor-pictures/ under the build folder; the test
// checks that each picture shows the part it is about.

#include "MenuTestKit.h"
#include "Palette.h"
#include "PlivenEditor.h"

#include <cmath>

namespace stagepicturestest
{

using namespace editortest;

namespace
{
// The editor is built only by open(), so each test picks its build. The editor is destroyed before
// the base fixture's teardown.
class StagePictures : public EditorTest
{
protected:
    void TearDown() override
    {
        editor.reset();
        EditorTest::TearDown();
    }

    void open (bool instrumentBuild)
    {
        // The old editor goes before its processor is replaced. The instrument flag chooses the
        // processor's second argument: 1 for the instrument, 0 for the effect.
        editor.reset();
        instrument = instrumentBuild;
        processor = std::make_unique<PlivenProcessor> (1, instrument ? 1 : 0);
        editor = std::make_unique<PlivenEditor> (*processor);
    }

    /** A playing track of kicks and hats in the engine's display arrays, heard hits and ghosts. */
    void playTrack (double beat)
    {
        // Treats every 48 bins as a beat. The kick decays as exp(-9x) across the beat, and a hat
        // of 0.25 fills the first 3 bins of every 24. At bin 24, for example, the kick is about
        // 0.011, so the guide peak is 0.25 and the output peak 0.35.
        auto& engine = processor->engine;
        for (int bin = 0; bin < pliven::Engine::peakBins; ++bin)
        {
            const double inBeat = (bin % 48) / 48.0;
            const float kick = (float) std::exp (-inBeat * 9.0), hat = (bin % 24) < 3 ? 0.25f : 0.0f;
            engine.guidePeaks[bin] = std::max (kick * 0.8f, hat);
            engine.outputPeaks[bin] = std::max (kick * 0.6f, hat * 1.4f);
        }
        engine.songBeat = beat;
        engine.playing = true;
        // The timer tick comes first; the hits below are then set directly on the view.
        editor->timerCallback();
        editor->view.hits.clear();
        // One guide hit on each of beats 0 to 15, plus one gap hit a step before the current step.
        // For beat 5.6: floor(22.4) / 4 - 0.25 = 5.25.
        for (int b = 0; b < 16; ++b)
            editor->view.hits.push_back ({ (double) b, pliven::hitGuide, 0, 36, 0, 1.0f });
        editor->view.hits.push_back ({ std::floor (beat * 4.0) / 4.0 - 0.25, pliven::hitGap, 0, 0, 0, 1.0f });
    }

    juce::File write (const juce::String& name)
    {
        auto dir = juce::File (PLIVEN_BUILD_DIR).getChildFile ("editor-pictures");
        dir.createDirectory();
        const auto file = dir.getChildFile (name);
        image = snapshot (*editor);
        // The old picture is deleted first, because a FileOutputStream on an existing file writes
        // after its end.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return file;
    }

    std::unique_ptr<PlivenEditor> editor;
    juce::Image image;
};
} // namespace

TEST_F (StagePictures, RollAndFillPagesOfTheEffect)
{
    open (false);
    processor->setParamValue ("mode", 1.0f);
    processor->setParamValue ("rollStyle", 1.0f);
    processor->setParamValue ("roll", 0.6f);
    playTrack (5.6);
    EXPECT_TRUE (write ("roll.png").existsAsFile());
    EXPECT_TRUE (editor->trackStage.isVisible());
    // Samples (19, 292) inside the stage, within 4 of the panel colour.
    EXPECT_TRUE (near (image.getPixelAt (16 + 3, 92 + 200), palette::panel, 4)) << "the stage's own panel";

    processor->setParamValue ("mode", 2.0f);
    processor->setParamValue ("fillCycle", 1.0f);
    processor->setParamValue ("fillLength", 2.0f);
    processor->editPattern ([] (auto&, auto&, pliven::FillProgram& fill) {
        fill.count = 4;
        fill.segments[0] = { pliven::fillStutter, 1.0f, 1.0f };
        fill.segments[1] = { pliven::fillReverse, 1.0f, 0.0f };
        fill.segments[2] = { pliven::fillDry, 0.0f, 0.0f };
        fill.segments[3] = { pliven::fillFilter, 300.0f, 0.3f };
    }, false);
    playTrack (6.3);
    EXPECT_TRUE (write ("fill.png").existsAsFile());
    EXPECT_TRUE (editor->amountKnob.isVisible());

    // Whole-loop fill with a seed and a half amount, drawn on the same page.
    processor->setParamValue ("fillAll", 1.0f);
    processor->setParamValue ("seed", 1.0f);
    processor->setParamValue ("fillAmount", 0.5f);
    playTrack (6.3);
    EXPECT_TRUE (write ("fill-whole-loop.png").existsAsFile());
}

TEST_F (StagePictures, SettingsOfBothBuilds)
{
    for (const bool inst : { false, true })
    {
        open (inst);
        editor->setSettingsOpen (true);
        editor->timerCallback();
        write (inst ? "settings-instrument.png" : "settings.png");
        EXPECT_TRUE (editor->factoryResetChip.isVisible());
        // The humanize knob shows only in the effect build.
        EXPECT_EQ (editor->humanizeKnob.isVisible(), ! inst);
        EXPECT_FALSE (editor->trackStage.isVisible());
    }
}

} // namespace stagepicturestest
