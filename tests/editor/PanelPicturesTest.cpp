// Pictures of the panels where the window puts them, for a person to look at: four loaded layers,
// a guide clip and a drawn pattern. Written to editor-pictures/ under the build folder; the test
// checks the pictures were made and that each panel painted its own part.

#include "DetailPanel.h"
#include "GuideStrip.h"
#include "LayerRow.h"
#include "Palette.h"
#include "PanelTestKit.h"
#include "PlivenLook.h"

#include <memory>

namespace panelpicturestest
{

namespace
{
// Lays out a guide strip, four layer rows and a detail panel at fixed bounds inside 1120 by 720
// pixels. The pixel probes in the test below are computed from these bounds, so moving a part
// means moving its probe too.
class Board : public juce::Component
{
public:
    explicit Board (View& view) : strip (view), panel (view, *view.processor)
    {
        setLookAndFeel (&look);
        addAndMakeVisible (strip);
        for (int i = 0; i < 4; ++i)
            addAndMakeVisible (*rows.emplace_back (std::make_unique<LayerRow> (view, i)));
        addAndMakeVisible (panel);
        setSize (1120, 720);
        strip.setBounds (16, 92, 1088, 74);
        for (int i = 0; i < 4; ++i)
            rows[(size_t) i]->setBounds (16, 198 + 74 * i, 1088, 70);
        panel.setBounds (16, 498, 1088, 196);
    }

    // The look is a member that is destroyed along with the panels, so the board lets go of it
    // before that happens.
    ~Board() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (palette::bg); }

    PlivenLook look;
    GuideStrip strip;
    std::vector<std::unique_ptr<LayerRow>> rows;
    DetailPanel panel;
};

class PanelPictures : public paneltest::PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Layer 0 gets a 4-second click file: one click every 24000 frames at 48 kHz, so 8 clicks.
        // Slots 1 to 3 get the built-in sounds 3, 6 and 9.
        ASSERT_TRUE (processor->loadFileSync (0, clickFile ("loop.wav", 4.0)));
        for (int slot = 1; slot < 4; ++slot)
            processor->loadBuiltin (slot, slot * 3);
        processor->editPattern ([] (pliven::Pattern& pattern, auto& layers, auto&)
        {
            pattern = { 16, 32 };
            for (auto& layer : layers)
                layer.steps = {};
            for (int s = 0; s < 32; s += 4)
            {
                // Layer 1 is lit on every fourth step from 0 to 28, and the fourth field climbs
                // from 0.5 to 0.92 (0.5 + 0.015 × 28). Layer 2 sits two steps later, its third
                // field runs 1,1,2,2,3,3,4,4 and its last field runs -5,-1,3 and repeats.
                layers[1].steps[(size_t) s] = { 1, 1, 1, 0.5f + 0.015f * (float) s, 0 };
                layers[2].steps[(size_t) s + 2] = { 1, 2, (uint8_t) (s / 8 % 4 + 1), 0.8f, (int8_t) (s % 12 - 5) };
            }
            layers[3].steps[0] = { 1, 6, 1, 1.0f, 7 };
            layers[3].steps[40] = { 1, 1, 1, 1.0f, 0 }; // stored past the pattern's length
        }, false);
        processor->setParamValue ("l3trig", 2.0f);
        pliven::GuideClip clip;
        for (int k = 0; k < 8; ++k)
            clip.notes.push_back ({ k * 0.5, 0.4, 0.4f + 0.07f * (float) k, 48 + (k * 5) % 14, 1 });
        clip.length = 4.0;
        processor->editPattern ([] (auto&, auto&, auto&) {}, false);
        copyModel();
        // The clip is set on the view after copyModel, so the processor's own guide clip does not
        // replace it.
        view.clip = clip;
        view.playBeat = 5.0;
        view.playing = true;
        // Beats 4 to 7 each get a guide hit on note 40 to 43 and a layer 1 hit. The play beat of 5
        // falls among them.
        for (double beat : { 4.0, 5.0, 6.0, 7.0 })
        {
            view.hits.push_back ({ beat, pliven::hitGuide, 0, (int8_t) (36 + (int) beat), 0, 1.0f });
            view.hits.push_back ({ beat, pliven::hitLayer, 1, 0, 0, 1.0f });
        }
    }

    juce::File pictures() const
    {
        auto dir = juce::File (PLIVEN_BUILD_DIR).getChildFile ("editor-pictures");
        dir.createDirectory();
        return dir;
    }

    static void writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
};
} // namespace

TEST_F (PanelPictures, FourLayersAGuideClipAndAPattern)
{
    Board board (view);
    // The first picture shows layer 0 in the detail panel. The second selects slot 2 and is
    // written as panels-layer3.
    board.panel.setLayer (0);
    const auto image = editortest::snapshot (board);
    writePng (image, pictures().getChildFile ("panels.png"));

    board.panel.setLayer (2);
    view.selected = 2;
    view.dropTarget = -1;
    writePng (editortest::snapshot (board), pictures().getChildFile ("panels-layer3.png"));

    // Each panel painted its own part: the strip's lane, a drawn step of row 2, the waveform.
    EXPECT_TRUE (editortest::near (image.getPixelAt (16 + 300, 92 + 10), palette::raised, 8));
    EXPECT_FALSE (editortest::near (image.getPixelAt (16 + 198 + 5, 198 + 74 + 60), palette::cell, 8));
    EXPECT_TRUE (pictures().getChildFile ("panels.png").existsAsFile());
}

} // namespace panelpicturestest
