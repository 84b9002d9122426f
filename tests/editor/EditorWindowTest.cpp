// The editor window built on the real processor of each build: its component tree, pages,
// settings, help, the 30 Hz refresh and the open gestures it closes when it goes.

#include "EditorTestKit.h"
#include "Palette.h"
#include "PlivenEditor.h"

namespace editorwindowtest
{

using namespace editortest;

namespace
{
/** The component that carries the tooltip (a knob's or bar's slider counts as its control). */
juce::Component* findByTooltip (juce::Component& root, const juce::String& tooltip)
{
    // Depth-first search in child order that returns the first match. A matching Slider yields its
    // parent, the knob or bar that owns it.
    for (auto* child : root.getChildren())
    {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (child); client != nullptr && client->getTooltip() == tooltip)
            return dynamic_cast<juce::Slider*> (child) != nullptr ? child->getParentComponent() : child;
        if (auto* found = findByTooltip (*child, tooltip))
            return found;
    }
    return nullptr;
}

bool showing (juce::Component* component)
{
    // isVisible reads the component's own flag only, so a hidden parent does not make this false.
    return component != nullptr && component->isVisible();
}

// Fixture whose open() runs SetUp again, so the processor is rebuilt with the current instrument
// flag before an editor is made on it.
class EditorWindowTest : public EditorTest
{
protected:
    std::unique_ptr<PlivenEditor> open()
    {
        SetUp();
        // In the loops, each iteration's editor goes out of scope before the next open() replaces
        // the processor.
        return std::make_unique<PlivenEditor> (*processor);
    }
};

// The tooltips must match the editor's strings exactly, because findByTooltip compares them with
// ==.
const juce::String trackTip = "Level of the track itself. Lower it and the layers replace the track while they play.";
const juce::String swingTip = "Swing of the pattern grid.";
const juce::String senseTip = "How easily a hit of the track counts as a hit.";
const juce::String humanizeTip = "ROLL: timing / level variation.";
const juce::String widthTip = "Stereo spread of the track's own layers.";
} // namespace

// Checks both builds in one test: the window size, which controls exist, the swing x position (726
// in the instrument, 598 in the effect) and whether the tabs are parented.
TEST_F (EditorWindowTest, ComponentTreePerBuild)
{
    for (bool inst : { false, true })
    {
        instrument = inst;
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), 1120);
        EXPECT_EQ (editor->getHeight(), 720);

        auto* track = findByTooltip (*editor, trackTip);
        auto* swing = findByTooltip (*editor, swingTip);
        ASSERT_NE (swing, nullptr);
        EXPECT_EQ (track != nullptr, ! inst) << "TRACK only in the effect";
        EXPECT_EQ (swing->getX(), inst ? 726 : 598);
        for (auto& tab : editor->tabs)
            EXPECT_EQ (tab.getParentComponent() != nullptr, ! inst) << "tabs only in the effect";

        for (const auto& tip : { juce::String ("Level of all layers."), juce::String ("Output level."),
                                 juce::String ("Hear the dropped guide clip."), juce::String ("Pattern length."),
                                 juce::String ("Add / remove this preset from favourites"), juce::String ("The song's scale.") })
            EXPECT_NE (findByTooltip (*editor, tip), nullptr) << tip;

        // Opening the settings shows sense, humanize and width in the effect only, and hides the
        // page below.
        editor->setSettingsOpen (true);
        for (const auto& tip : { senseTip, humanizeTip, widthTip })
            EXPECT_EQ (showing (findByTooltip (*editor, tip)), ! inst) << tip << " instrument " << inst;
        EXPECT_TRUE (showing (findByTooltip (*editor, "The song's scale.")));
        EXPECT_FALSE (showing (swing)) << "the settings hide the page below";
        editor->setSettingsOpen (false);
        EXPECT_TRUE (showing (swing));
        for (const auto& tip : { senseTip, humanizeTip, widthTip })
            EXPECT_FALSE (showing (findByTooltip (*editor, tip)));
    }
}

TEST_F (EditorWindowTest, ModeParameterChoosesThePage)
{
    for (bool inst : { false, true })
    {
        instrument = inst;
        auto editor = open();
        // Mode 1 picks page 1 in the effect. The instrument stays on page 0, so it shows swingBar
        // instead of rollKnob.
        processor->setParamValue ("mode", 1.0f);
        editor->timerCallback();
        EXPECT_EQ (editor->page, inst ? 0 : 1) << "the instrument always shows LAYERS";
        EXPECT_EQ (showing (&editor->rollKnob), ! inst);
        EXPECT_EQ (showing (&editor->swingBar), inst);
        if (! inst)
        {
            EXPECT_TRUE (editor->tabs[1].getToggleState());
            EXPECT_EQ (editor->tightChip.getX(), 387);
            EXPECT_EQ (editor->hypnoticChip.getX(), 623);
            EXPECT_EQ (editor->rollKnob.getX(), 340);
            // Mode 2 moves to the next page, and its chips and knob have their own x positions.
            processor->setParamValue ("mode", 2.0f);
            editor->timerCallback();
            EXPECT_EQ (editor->wholeLoopChip.getX(), 374);
            EXPECT_EQ (editor->newVariationChip.getX(), 596);
            EXPECT_EQ (editor->variationKnob.getX(), 670);
        }
    }
}

TEST_F (EditorWindowTest, TabClickClosesTheSettingsAndSetsTheMode)
{
    auto editor = open();
    // The settings are opened first, so the tab click can be seen closing them.
    click (editor->settingsButton);
    EXPECT_TRUE (editor->settingsOpen);
    EXPECT_TRUE (editor->settingsButton.getToggleState());
    click (editor->tabs[2]);
    EXPECT_FALSE (editor->settingsOpen);
    // The tab index becomes the mode value: tab 2 sets mode 2, whose page shows amountKnob after
    // the tick.
    EXPECT_EQ (processor->getParamValue ("mode"), 2.0f);
    editor->timerCallback();
    EXPECT_TRUE (showing (&editor->amountKnob));
}

TEST_F (EditorWindowTest, HelpOpensFromTheHeaderAndClosesOnAnyClick)
{
    auto editor = open();
    EXPECT_FALSE (editor->helpOverlay.isVisible());
    click (editor->helpButton);
    EXPECT_TRUE (editor->helpOverlay.isVisible());
    // The overlay starts at y 50, so the header above it is left uncovered.
    EXPECT_EQ (editor->helpOverlay.getBounds(), juce::Rectangle<int> (0, 50, 1120, 670));
    // getComponentAt finds nothing in a component that is not visible, so the editor is shown
    // first.
    editor->setVisible (true);
    EXPECT_EQ (editor->getComponentAt (580, 25), &editor->saveButton) << "the header stays reachable";
    EXPECT_EQ (editor->getComponentAt (580, 300), &editor->helpOverlay);
    // A right-button press also closes the overlay: any mouse button counts.
    editor->helpOverlay.mouseDown (mouseAt (editor->helpOverlay, { 500.0f, 300.0f },
                                            juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (editor->helpOverlay.isVisible());
}

TEST_F (EditorWindowTest, TimerWritesTheChipTexts)
{
    auto editor = open();
    struct Case { int stepsPerBar, length; const char* grid; const char* bars; };
    // Bars are length divided by steps per bar, and a fraction still reads one bar: 64 / 16 gives
    // "4 BARS", 8 / 16 gives "1 BAR". 12 steps per bar reads "1/8T".
    for (auto c : { Case { 12, 12, "1/8T", "1 BAR" }, Case { 16, 8, "1/16", "1 BAR" }, Case { 16, 64, "1/16", "4 BARS" },
                    Case { 4, 16, "1/16", "4 BARS" }, Case { 32, 64, "1/32", "2 BARS" } })
    {
        processor->editPattern ([c] (pliven::Pattern& pattern, auto&, auto&) {
            pattern.stepsPerBar = c.stepsPerBar;
            pattern.length = c.length;
        }, false);
        editor->timerCallback();
        EXPECT_EQ (editor->gridChip.text, c.grid) << c.stepsPerBar;
        EXPECT_EQ (editor->lengthChip.text, c.bars) << c.stepsPerBar << " " << c.length;
    }

    // A guide value of 4 reads as sidechain. With guide 0 (auto), the chip shows the engine's
    // effective guide, here MIDI notes.
    processor->setParamValue ("guide", 4.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->followChip.text, "FOLLOW  SIDECHAIN");
    processor->setParamValue ("guide", 0.0f);
    processor->engine.effectiveGuide.store (pliven::Engine::guideMidi);
    editor->timerCallback();
    EXPECT_EQ (editor->followChip.text, "FOLLOW  AUTO: MIDI NOTES");

    // Learn state 1 reads "WAIT..", 2 reads "LISTEN" and 0 reads "LEARN". The loop ends on 0, so
    // the toggle check that follows sees the idle state.
    for (auto [state, text] : { std::pair { 1, "WAIT.." }, std::pair { 2, "LISTEN" }, std::pair { 0, "LEARN" } })
    {
        processor->engine.learnState.store (state);
        editor->timerCallback();
        EXPECT_EQ (editor->learnChip.text, text);
    }
    EXPECT_TRUE (editor->learnChip.getToggleState()) << "lit while idle";

    processor->setStatus ("Hello from the processor.");
    editor->timerCallback();
    EXPECT_EQ (editor->status, "Hello from the processor.");
}

TEST_F (EditorWindowTest, PaintsHeaderWindowAndToggledTab)
{
    auto editor = open();
    const auto image = snapshot (*editor);
    // Point (700, 5) is in the header band and (700, 88) is in the window below it.
    EXPECT_TRUE (near (image.getPixelAt (700, 5), palette::panel)) << "header";
    EXPECT_TRUE (near (image.getPixelAt (700, 88), palette::bg)) << "window";
    // The toggled LAYERS tab paints accent at 0.2 alpha over the background.
    EXPECT_TRUE (near (image.getPixelAt (30, 64), palette::bg.overlaidWith (palette::accent.withAlpha (0.2f))))
        << "the LAYERS tab is toggled on";
}

TEST_F (EditorWindowTest, ClosingTheEditorMidDragClosesTheHostGesture)
{
    auto editor = open();
    int begun = 0, ended = 0;
    // A listener that counts gesture begins and ends on the output parameter.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int& begun;
        int& ended;
        Counter (int& b, int& e) : begun (b), ended (e) {}
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }
    } counter (begun, ended);
    auto& output = *processor->parameters.getParameter ("output");
    output.addListener (&counter);

    auto& slider = editor->outBar.slider;
    // A press and drag on the out bar's slider opens a gesture. Destroying the editor mid-drag
    // must end it, or the host would be left with a gesture that never closes.
    slider.mouseDown (mouseAt (slider, { 20.0f, 13.0f }));
    slider.mouseDrag (mouseAt (slider, { 60.0f, 13.0f }));
    ASSERT_EQ (begun, 1);
    editor.reset();
    EXPECT_EQ (ended, 1);
    output.removeListener (&counter);
}

TEST_F (EditorWindowTest, SelectRowClampsAndKeepsTheSelection)
{
    auto editor = open();
    // onSelect clamps to rows 0 to 3: 9 becomes 3 and -4 becomes 0.
    for (auto [row, expected] : { std::pair { 2, 2 }, std::pair { 9, 3 }, std::pair { -4, 0 } })
    {
        editor->view.onSelect (row);
        EXPECT_EQ (editor->view.selected, expected);
    }
}

TEST_F (EditorWindowTest, SettingsAndFooterTextsPerBuild)
{
    for (bool inst : { false, true })
    {
        instrument = inst;
        auto editor = open();
        // The engine's atomics are written directly, so the footer shows these values with no
        // audio running.
        processor->engine.activeVoices.store (3);
        processor->engine.tempo.store (120.0);
        processor->engine.shownKey.store (21);
        const auto dot = juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
        // The footer joins its fields with the same middle-dot separator that dotSeparator
        // returns.
        EXPECT_EQ (editor->footerText(), "ORLENBY AUDIO" + dot + (inst ? "PLIVEN INSTRUMENT 1.0.1" : "PLIVEN 1.0.1") + dot
                                             + "voices 3" + dot + "120.0 BPM");
        const auto lines = editor->settingsLines();
        ASSERT_EQ (lines.size(), 5);
        // The effect reports its look-ahead: 3840 samples at 48 kHz, also before the host's first
        // prepare call (the processor's own rate is then still 0).
        EXPECT_EQ (lines[0], inst ? "Latency: none. PLIVEN Instrument answers on the note's own sample."
                                  : "Latency: 80 ms, reported to your DAW and compensated: a layer starts exactly on the hit it follows.");
        EXPECT_EQ (lines[1], "Song key: A minor (set it above if the detection is wrong; KEY MATCH uses it).");
        EXPECT_EQ (lines[4], "COMPLEX warp: Signalsmith Stretch (MIT licence, Signalsmith Audio Ltd).");
    }
}

TEST_F (EditorWindowTest, RulerMarksBeatsOverTheSteps)
{
    auto editor = open();
    processor->editPattern ([] (pliven::Pattern& pattern, auto&, auto&) {
        pattern.stepsPerBar = 16;
        pattern.length = 32;
    }, false);
    editor->timerCallback();
    const auto image = snapshot (*editor);
    // The ruler spreads 32 steps over 754 pixels starting at x 214, 23.5625 pixels per step.
    const float w = 1120.0f - 366.0f;
    const auto xOf = [w] (int step) { return (int) (214.0f + (float) step * w / 32.0f); };
    // A bar's tick is dim and 6 high, a beat's faint, a step's a short faint one. The ticks stand
    // at fractional x (step 16 at 591.0, step 4 at 308.25, step 2 at 261.125) and cover their
    // pixel column in part.
    EXPECT_TRUE (near (image.getPixelAt (xOf (16), 189), palette::dim, 6)) << "bar 2";
    // The blend weights match how much of the pixel column each tick covers: 0.75 of column 308
    // for a tick at 308.25, 0.875 of column 261 for one at 261.125.
    EXPECT_TRUE (near (image.getPixelAt (xOf (4), 189), palette::bg.interpolatedWith (palette::faint, 0.75f), 6)) << "beat 1.2";
    EXPECT_TRUE (near (image.getPixelAt (xOf (2), 192), palette::bg.interpolatedWith (palette::faint, 0.875f), 6)) << "step";
    // At y 189 a step tick is absent, because only bar and beat ticks reach that high.
    EXPECT_TRUE (near (image.getPixelAt (xOf (2), 189), palette::bg, 3)) << "a step tick is short";
}

} // namespace editorwindowtest
