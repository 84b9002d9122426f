// Where dropped files go: the target under the pointer, the walk over the files of one drop,
// and real drops on the window that load through the processor's pool.

#include "DropPlan.h"
#include "EditorTestKit.h"
#include "PlivenEditor.h"
#include "WavFiles.h"

namespace droproutingtest
{

using namespace editortest;

namespace
{
// Renders a plan as its kind and file name, adding the slot for row actions, and joins the entries
// with commas so a whole plan compares as one string.
juce::String describe (const std::vector<DropAction>& actions)
{
    juce::StringArray parts;
    for (const auto& a : actions)
        parts.add ((a.kind == DropAction::preset ? "preset " : a.kind == DropAction::guide ? "guide " : "row " + juce::String (a.slot) + " ")
                   + a.file.getFileName());
    return parts.joinIntoString (", ");
}

class DropRoutingTest : public EditorTest
{
protected:
    juce::File folder = config.folder().getChildFile ("drops");

    // Writes half a second of stereo sine at 48 kHz: 24000 frames. The level is 0.8 for the first
    // 200 frames of each 6000 and 0.2 elsewhere.
    juce::File wav (const juce::String& name, float hz = 220.0f)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile (name);
        juce::AudioBuffer<float> audio (2, 24000);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, (i % 6000 < 200 ? 0.8f : 0.2f) * std::sin ((float) i * hz * 6.2831853f / 48000.0f));
        pliventest::writeFloatWav (file, audio, 48000.0);
        return file;
    }
};
} // namespace

TEST_F (DropRoutingTest, TargetUnderThePointer)
{
    PlivenEditor editor (*processor);
    editor.selectRow (2);
    struct Case { int y, target; };
    // Bands from the top: up to y 85 is the selected row, 86..195 is the guide strip (-1), and
    // rows of 74 pixels start at 196, so 270 is row 1. From 492 down, drops go to the selected row
    // again.
    for (auto [y, target] : { Case { 85, 2 }, Case { 86, -1 }, Case { 195, -1 }, Case { 196, 0 }, Case { 269, 0 },
                              Case { 270, 1 }, Case { 491, 3 }, Case { 492, 2 }, Case { 700, 2 } })
        EXPECT_EQ (editor.dropTargetAt (y), target) << "y " << y;

    editor.setSettingsOpen (true);
    EXPECT_EQ (editor.dropTargetAt (100), 2) << "with the settings open every drop goes to the selected row";
}

TEST_F (DropRoutingTest, WalkOverTheFilesOfOneDrop)
{
    struct Case { juce::StringArray files; int target; const char* plan; };
    // Files other than audio, MIDI and presets are skipped. MIDI goes to the guide, and audio
    // fills rows one after another from the target. With target -1, the first audio goes to the
    // guide and the rest start at row 0. In the first case c.wav gets no action.
    const Case cases[] {
        { { "/a.wav", "/b.wav", "/c.wav" }, 2, "row 2 a.wav, row 3 b.wav" },
        { { "/a.wav" }, -1, "guide a.wav" },
        { { "/a.wav", "/b.flac" }, -1, "guide a.wav, row 0 b.flac" },
        { { "/x.mid", "/a.wav", "/y.midi" }, 1, "guide x.mid, row 1 a.wav, guide y.midi" },
        { { "/notes.txt", "/a.wav" }, 0, "row 0 a.wav" },
        // The preset goes first, so the files before it load on top of it; files after it are ignored.
        { { "/a.wav", "/p.pliven", "/b.wav" }, 0, "preset p.pliven, row 0 a.wav" },
        { { "/p.pliven", "/q.pliven" }, 0, "preset p.pliven" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describe (planDrop (c.files, c.target)), c.plan) << c.files.joinIntoString (" ");
}

TEST_F (DropRoutingTest, ThreeFilesOnRowTwoFillRowsTwoAndThree)
{
    PlivenEditor editor (*processor);
    // y = 198 + 74 × 2 + 10 = 356, which lies inside row 2.
    editor.filesDropped ({ wav ("one.wav").getFullPathName(), wav ("two.wav").getFullPathName(),
                           wav ("three.wav").getFullPathName() },
                         400, 198 + 74 * 2 + 10);
    // The last row filled, 3, becomes the selected one.
    EXPECT_EQ (editor.view.selected, 3);
    processor->waitForLoads();
    EXPECT_EQ (processor->copyLayer (2).name, "one");
    EXPECT_EQ (processor->copyLayer (3).name, "two");
    EXPECT_NE (processor->copyLayer (3).sample, nullptr);
}

TEST_F (DropRoutingTest, AudioOnTheGuideStripLoadsOnThePool)
{
    PlivenEditor editor (*processor);
    editor.filesDropped ({ wav ("guide.wav").getFullPathName() }, 400, 120);
    // Right after the drop, the file counts as one pending load on the pool.
    EXPECT_EQ (processor->getPendingLoads(), 1) << "the window's thread does not decode it";
    EXPECT_TRUE (processor->getStatus().startsWith ("Analysing guide.wav"));
    processor->waitForLoads();
    // Runs the editor's timer once after the load, and only then is the guide sample in the view.
    editor.timerCallback();
    EXPECT_NE (editor.view.layers[(size_t) pliven::guideClipSlot].sample, nullptr);
    EXPECT_TRUE (processor->getStatus().startsWith ("Guide: ")) << processor->getStatus();
}

TEST_F (DropRoutingTest, DropOnAnotherPageReturnsToLayers)
{
    PlivenEditor editor (*processor);
    // Mode 1 shows another page. The drop must switch back to mode 0.
    processor->setParamValue ("mode", 1.0f);
    editor.timerCallback();
    editor.selectRow (1);
    // y 120 is in the guide band, yet off the LAYERS page the file goes to the selected row.
    editor.filesDropped ({ wav ("one.wav").getFullPathName() }, 400, 120);
    EXPECT_EQ (processor->getParamValue ("mode"), 0.0f);
    processor->waitForLoads();
    EXPECT_EQ (processor->copyLayer (1).name, "one") << "off the LAYERS page a drop goes to the selected row";
}

TEST_F (DropRoutingTest, OnlyAudioMidiAndPresetsAreWelcome)
{
    PlivenEditor editor (*processor);
    // One wanted file in a drag is enough to accept it.
    EXPECT_FALSE (editor.isInterestedInFileDrag ({ "/a.txt", "/b.png" }));
    EXPECT_TRUE (editor.isInterestedInFileDrag ({ "/a.txt", "/b.aiff" }));
    EXPECT_TRUE (editor.isInterestedInFileDrag ({ "/a.mid" }));
    EXPECT_TRUE (editor.isInterestedInFileDrag ({ "/a.pliven" }));
}

} // namespace droproutingtest
