/*
 * Builds the plugin window. It creates and attaches the controls, groups them into per-page lists,
 * places them at fixed pixel positions, and paints the header, status line, ruler, settings text
 * and footer. A 30 Hz timer drives the live state. Each tick services the processor's non-realtime
 * work and follows the "mode" parameter to switch pages. When the processor's revision counter
 * moves, the tick also copies layers, pattern, fill program and guide clip into the shared view.
 * Buttons and chips send their edits to the processor rather than changing the view, so those
 * edits show up on a later tick. File drags are mapped to a row by their height and turned into
 * load calls through planDrop.
 */
#include "PlivenEditor.h"

#include "BinaryData.h"
#include "DropPlan.h"
#include "EditorText.h"
#include "Palette.h"
#include "PlivenProcessor.h"
#include "Typefaces.h"

namespace
{
// resized places most controls at absolute pixel positions laid out for this size.
constexpr int windowWidth = 1120, windowHeight = 720;

using ComponentList = std::vector<juce::Component*> (PlivenEditor::*)();

// Indexed by the "guide" parameter, where 0 is AUTO. refreshFollowChip clamps the automatic choice
// to 1 to 4, so AUTO never names itself.
const char* const guideNames[] { "AUTO", "THE TRACK", "MIDI NOTES", "DROPPED CLIP", "SIDECHAIN" };

// Any value not listed here, 16 included, reads as 1/16.
juce::String gridText (int stepsPerBar)
{
    switch (stepsPerBar)
    {
        case 8: return "1/8";
        case 12: return "1/8T";
        case 24: return "1/16T";
        case 32: return "1/32";
        default: return "1/16";
    }
}

juce::String lengthText (const pliven::Pattern& pattern)
{
    // Whole bars only. For example, 24 steps on a 16 grid gives 1, and a length of 0 also reads "1
    // BAR".
    const int bars = pattern.length / juce::jmax (pattern.stepsPerBar, 1);
    return bars < 2 ? "1 BAR" : juce::String (bars) + " BARS";
}

/** On Windows the framework holds every repaint until the display reports a vertical blank, and
    some displays never report one (virtual and remote ones, Wine's): the window, its menus and
    its tooltips would keep their first picture. Each tick paints what is waiting. */
void paintWaitingRepaints()
{
   #if JUCE_WINDOWS
    // Counting down from the top means a peer that goes away only shifts indexes already visited.
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (i < juce::ComponentPeer::getNumPeers()) // painting may close a window
            juce::ComponentPeer::getPeer (i)->performAnyPendingRepaintsNow();
   #endif
}

// Called on every timer tick, so the repaint is only requested when the text actually differs.
void setTextIfChanged (Chip& chip, const juce::String& text)
{
    if (chip.text != text)
    {
        chip.text = text;
        chip.repaint();
    }
}
} // namespace

PlivenEditor::PlivenEditor (PlivenProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    setLookAndFeel (&look);
    logo = juce::ImageCache::getFromMemory (BinaryData::orlenbylogo_png, BinaryData::orlenbylogo_pngSize);
    view.processor = &processor;
    // Clicks on a row go through selectRow, so the detail panel always follows the selection.
    view.onSelect = [this] (int row) { selectRow (row); };

    for (auto* button : { &previousButton, &nextButton, &presetButton, &saveButton, &abButton, &copyAbButton,
                          &undoButton, &redoButton, &settingsButton, &helpButton })
        addAndMakeVisible (button);
    star.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    star.setTooltip ("Add / remove this preset from favourites");
    addAndMakeVisible (star);
    saveButton.setTooltip ("Save your preset (MY PRESETS). Your samples are stored inside it.");
    abButton.setTooltip ("Switch between two settings A / B.");
    copyAbButton.setTooltip ("Copy the current side to the other.");
    helpButton.setTooltip ("How PLIVEN works");

    helpOverlay.instrument = processor.isInstrument;
    addChildComponent (helpOverlay);

    const char* const tabNames[] { "LAYERS", "ROLL", "FILL" };
    for (int i = 0; i < 3; ++i)
    {
        tabs[(size_t) i].setButtonText (tabNames[i]);
        // The instrument build has no tabs because its page is fixed at 0 (see timerCallback).
        if (! processor.isInstrument)
            addAndMakeVisible (tabs[(size_t) i]);
    }

    trackBar.attach (processor, "dry");
    layersBar.attach (processor, "mix");
    outBar.attach (processor, "output");
    swingBar.attach (processor, "swing");
    addAndMakeVisible (layersBar);
    addAndMakeVisible (outBar);
    addAndMakeVisible (swingBar);
    if (! processor.isInstrument)
        addAndMakeVisible (trackBar);
    addAndMakeVisible (guideStrip);

    followChip.paramId = "guide";
    // refresh must come after paramId is set, so the chip shows the parameter's value from the
    // start.
    followChip.refresh();
    hearChip.setTooltip ("Hear the dropped guide clip.");
    hearChip.attach (processor, "guideHear");
    removeChip.setTooltip ("Remove the dropped guide clip: the layers follow the track / MIDI again.");
    addAndMakeVisible (followChip);
    addAndMakeVisible (hearChip);
    addAndMakeVisible (removeChip);

    for (int i = 0; i < 4; ++i)
    {
        rows[(size_t) i] = std::make_unique<LayerRow> (view, i);
        addAndMakeVisible (*rows[(size_t) i]);
    }
    addAndMakeVisible (detailPanel);

    gridChip.setTooltip ("Grid of the pattern rows.");
    lengthChip.setTooltip ("Pattern length.");
    rhythmsChip.setTooltip ("Classic rhythms for the selected layer's row.");
    learnChip.setTooltip ("Listens to the guide for one pattern and writes its rhythm into the selected layer's row. "
                          "(Presets of the LEARN group write several layers at once.)");
    clearChip.setTooltip ("Clears the selected layer's row.");
    learnChip.primary = true;

    addChildComponent (trackStage);

    rollKnob.attach (processor, "roll");
    toneKnob.attach (processor, "rollTone");
    pitchKnob.attach (processor, "rollPitch");
    decayKnob.attach (processor, "rollDecay");
    amountKnob.attach (processor, "fillAmount");
    everyKnob.attach (processor, "fillCycle");
    lengthKnob.attach (processor, "fillLength");
    variationKnob.attach (processor, "seed");
    wholeLoopChip.setTooltip ("Vary the whole loop instead of a fill at the end.");
    wholeLoopChip.attach (processor, "fillAll");

    tightChip.setTooltip ("Tech: straight, tight 16ths.");
    swingChip.setTooltip ("Afro: swung shuffle.");
    hypnoticChip.setTooltip ("Melodic: hypnotic dotted echoes.");
    fewerChip.setTooltip ("Fewer fill steps.");
    moreChip.setTooltip ("More fill steps.");
    newVariationChip.setTooltip ("Roll a new variation.");

    sensitivityKnob.attach (processor, "sense");
    humanizeKnob.attach (processor, "humanize");
    widthKnob.attach (processor, "width");
    guideClipBar.attach (processor, "guideLevel");
    keyChip.paramId = "keyRoot";
    keyChip.refresh();
    scaleChip.paramId = "scale";
    scaleChip.refresh();
    saveDefaultChip.setTooltip ("New PLIVEN instances start like this (stored outside the project).");

    bindCommands();

    // Each page and settings control not yet parented is added hidden. Controls added visible
    // above, and trackStage, which sits in both the roll and fill lists, are skipped so none is
    // added twice.
    for (ComponentList list : { &PlivenEditor::layersComponents, &PlivenEditor::rollComponents,
                                &PlivenEditor::fillComponents, &PlivenEditor::settingsComponents })
        for (auto* component : (this->*list)())
            if (component->getParentComponent() != this)
                addChildComponent (component);

    // setSize triggers resized, and the immediate timerCallback fills the view from the processor
    // before the first paint instead of waiting for the first tick.
    detailPanel.setLayer (0);
    setSize (windowWidth, windowHeight);
    startTimerHz (30);
    timerCallback();
}

PlivenEditor::~PlivenEditor()
{
    // Stopping the timer first keeps a tick from running while members are being destroyed.
    stopTimer();
    // Components must not keep pointing at the look member once it is destroyed.
    setLookAndFeel (nullptr);
}

void PlivenEditor::bindCommands()
{
    bindPresetCommands();
    undoButton.onClick = [this] { processor.undoStep(); };
    redoButton.onClick = [this] { processor.redoStep(); };
    settingsButton.onClick = [this] { setSettingsOpen (! settingsOpen); };
    helpButton.onClick = [this] {
        helpOverlay.setVisible (! helpOverlay.isVisible());
        helpOverlay.toFront (false);
    };
    // A tab only closes settings and sets "mode". The page itself changes on the next tick that
    // reads the parameter.
    for (int i = 0; i < 3; ++i)
        tabs[(size_t) i].onClick = [this, i] {
            setSettingsOpen (false);
            processor.setParamValue ("mode", (float) i);
        };

    removeChip.onClick = [this] { processor.removeGuide(); };
    learnChip.onClick = [this] { processor.armLearn (view.selected); };
    clearChip.onClick = [this] {
        processor.editLayer (view.selected, [] (PlivenProcessor::Layer& layer) { layer.steps.fill (pliven::Step {}); },
                             true);
    };

    Chip* const styles[] { &tightChip, &swingChip, &hypnoticChip };
    for (int i = 0; i < 3; ++i)
        styles[i]->onClick = [this, i] { processor.setParamValue ("rollStyle", (float) i); };

    fewerChip.onClick = [this] {
        processor.editPattern ([] (pliven::Pattern&, auto&, pliven::FillProgram& fill) {
            // The fill keeps at least one segment.
            fill.count = juce::jmax (fill.count - 1, 1);
        }, true);
    };
    moreChip.onClick = [this] {
        processor.editPattern ([] (pliven::Pattern&, auto&, pliven::FillProgram& fill) {
            if (fill.count >= pliven::maxFillSegments)
                return;
            // The new segment starts as a copy of the last one. With a count of 0, segment 0 is
            // copied onto itself and the count becomes 1.
            fill.segments[(size_t) fill.count] = fill.segments[(size_t) juce::jmax (fill.count - 1, 0)];
            ++fill.count;
        }, true);
    };
    newVariationChip.onClick = [this] {
        // nextInt with a Range excludes the end, so the seed is 1 to 998.
        processor.setParamValue ("seed", (float) juce::Random::getSystemRandom().nextInt (juce::Range<int> (1, 999)));
    };
}

//==============================================================================
std::vector<juce::Component*> PlivenEditor::layersComponents()
{
    // The layers page. Lists like this drive both the hidden adding in the constructor and the
    // visibility in showPage.
    return { &guideStrip, &followChip, &hearChip, &removeChip, rows[0].get(), rows[1].get(), rows[2].get(),
             rows[3].get(), &detailPanel, &gridChip, &lengthChip, &rhythmsChip, &learnChip, &clearChip, &swingBar };
}

std::vector<juce::Component*> PlivenEditor::rollComponents()
{
    // trackStage is in both the roll and fill lists. showPage tells it which page it is drawing
    // through its stage field.
    return { &trackStage, &tightChip, &swingChip, &hypnoticChip, &rollKnob, &toneKnob, &pitchKnob, &decayKnob };
}

std::vector<juce::Component*> PlivenEditor::fillComponents()
{
    return { &trackStage, &wholeLoopChip, &fewerChip, &moreChip, &newVariationChip,
             &amountKnob, &everyKnob, &lengthKnob, &variationKnob };
}

std::vector<juce::Component*> PlivenEditor::settingsComponents()
{
    return { &sensitivityKnob, &humanizeKnob, &widthKnob, &guideClipBar, &keyChip, &scaleChip,
             &saveDefaultChip, &factoryResetChip, &presetFolderChip };
}

void PlivenEditor::showPage()
{
    // Every page's controls are hidden first, so shared ones like trackStage end up visible only
    // if the current page lists them.
    const int p = juce::jlimit (0, 2, page);
    for (ComponentList list : { &PlivenEditor::layersComponents, &PlivenEditor::rollComponents,
                                &PlivenEditor::fillComponents })
        for (auto* component : (this->*list)())
            component->setVisible (false);
    // Settings covers the pages: while it is open, no page control is shown.
    for (auto* component : settingsComponents())
        component->setVisible (settingsOpen);

    // Stage 2 draws the fill page and stage 1 the roll page.
    trackStage.stage = p == 2 ? 2 : 1;
    if (! settingsOpen)
        for (auto* component : p == 1 ? rollComponents() : p == 2 ? fillComponents() : layersComponents())
            component->setVisible (true);

    // These three are hidden after the page pass, because the settings list would otherwise show
    // them in the instrument build.
    if (processor.isInstrument)
        for (auto* knob : { &humanizeKnob, &widthKnob, &sensitivityKnob })
            knob->setVisible (false);
    // Layout depends on page and visibility: the stage row uses page, and swingBar is only placed
    // when visible.
    resized();
}

void PlivenEditor::setSettingsOpen (bool open)
{
    settingsOpen = open;
    // dontSendNotification keeps the state change from firing the button's click handler again.
    settingsButton.setToggleState (open, juce::dontSendNotification);
    showPage();
    repaint();
}

void PlivenEditor::selectRow (int row)
{
    // There are four rows. Reselecting the current row returns early, without touching the panel
    // or repainting.
    row = juce::jlimit (0, 3, row);
    if (row == view.selected)
        return;
    view.selected = row;
    detailPanel.setLayer (row);
    repaint();
}

//==============================================================================
void PlivenEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    previousButton.setBounds (262, 12, 26, 26);
    presetButton.setBounds (292, 12, 226, 26);
    star.setBounds (494, 15, 20, 20);
    nextButton.setBounds (522, 12, 26, 26);
    saveButton.setBounds (554, 12, 54, 26);
    abButton.setBounds (W - 410, 12, 30, 26);
    copyAbButton.setBounds (W - 374, 12, 44, 26);
    undoButton.setBounds (W - 324, 12, 50, 26);
    redoButton.setBounds (W - 268, 12, 50, 26);
    helpButton.setBounds (W - 212, 12, 28, 26);
    settingsButton.setBounds (W - 178, 12, 78, 26);
    // The help overlay covers everything below the 50-pixel header.
    helpOverlay.setBounds (0, 50, W, juce::jmax (0, H - 50));

    for (int i = 0; i < 3; ++i)
        tabs[(size_t) i].setBounds (16 + 90 * i, 58, 86, 26);
    outBar.setBounds (W - 138, 58, 122, 26);
    layersBar.setBounds (W - 266, 58, 122, 26);
    trackBar.setBounds (W - 394, 58, 122, 26);
    // The instrument build has no track bar, so swing takes its place at W - 394.
    if (swingBar.isVisible())
        swingBar.setBounds (processor.isInstrument ? W - 394 : W - 522, 58, 122, 26);

    guideStrip.setBounds (16, 92, W - 32, 74);
    followChip.setBounds (26, 118, 170, 20);
    hearChip.setBounds (26, 141, 68, 19);
    removeChip.setBounds (98, 141, 78, 19);
    gridChip.setBounds (16, 172, 46, 22);
    lengthChip.setBounds (66, 172, 56, 22);
    rhythmsChip.setBounds (126, 172, 80, 22);
    learnChip.setBounds (W - 144, 172, 66, 22);
    clearChip.setBounds (W - 74, 172, 58, 22);
    for (int i = 0; i < 4; ++i)
        rows[(size_t) i]->setBounds (16, 198 + 74 * i, W - 32, 70);
    detailPanel.setBounds (16, 498, W - 32, 196);
    trackStage.setBounds (16, 92, W - 32, 400);

    int i = 0;
    // The three settings knobs sit 124 pixels apart from x 60.
    for (auto* knob : { &sensitivityKnob, &humanizeKnob, &widthKnob })
        knob->setBounds (60 + 124 * i++, 150, 110, 124);
    keyChip.setBounds (480, 156, 220, 26);
    scaleChip.setBounds (480, 190, 220, 26);
    guideClipBar.setBounds (480, 224, 220, 26);
    saveDefaultChip.setBounds (60, 330, 200, 30);
    factoryResetChip.setBounds (270, 330, 150, 30);
    presetFolderChip.setBounds (430, 330, 190, 30);

    layOutStageControls();
}

void PlivenEditor::layOutStageControls()
{
    std::vector<juce::Component*> chips, knobs;
    // Any page other than 1 lays out the fill controls. Those are hidden on the layers page, so
    // their bounds there do not matter.
    for (auto* component : page == 1 ? rollComponents() : fillComponents())
    {
        if (component == &trackStage)
            continue;
        (dynamic_cast<Knob*> (component) != nullptr ? knobs : chips).push_back (component);
    }

    // Fixed chip widths in pixels, with 110 for any chip not named.
    const auto chipWidth = [this] (juce::Component* chip) {
        if (chip == &fewerChip || chip == &moreChip)
            return 34;
        if (chip == &newVariationChip)
            return 150;
        return chip == &wholeLoopChip ? 130 : 110;
    };
    int total = 0;
    for (auto* chip : chips)
        total += chipWidth (chip) + 8;
    // The + 8 drops the trailing gap. The fill row is 130 + 34 + 34 + 150 plus four 8-pixel gaps,
    // or 380, so on a 1120-pixel window x starts at 374.
    int x = (getWidth() - total + 8) / 2;
    for (auto* chip : chips)
    {
        chip->setBounds (x, 504, chipWidth (chip), 26);
        x += chipWidth (chip) + 8;
    }

    // Knobs are 110 wide with no gaps. For example, four fill knobs start at x 340.
    x = (getWidth() - 110 * (int) knobs.size()) / 2;
    for (auto* knob : knobs)
    {
        knob->setBounds (x, 544, 110, 130);
        x += 110;
    }
}

//==============================================================================
int PlivenEditor::statusLineRight() const
{
    // The status text ends at the leftmost visible bar of the tab row.
    if (swingBar.isVisible())
        return swingBar.getX();
    return processor.isInstrument ? layersBar.getX() : trackBar.getX();
}

void PlivenEditor::paint (juce::Graphics& g)
{
    const int W = getWidth();
    g.fillAll (palette::bg);
    g.setColour (palette::panel);
    g.fillRect (0, 0, W, 50);

    if (logo.isValid())
        g.drawImageWithin (logo, 16, 13, 96, 24,
                           juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid
                               | juce::RectanglePlacement::onlyReduceInSize);

    g.setColour (palette::text);
    g.setFont (titleFont (16.0f));
    g.drawText ("PLIVEN", 122, 11, 90, 18, juce::Justification::centredLeft, true);
    g.setColour (palette::accentLight);
    g.setFont (uiFont (12.0f, true));
    g.drawText (processor.isInstrument ? "INSTRUMENT" : "AUDIO EFFECT", 123, 29, 120, 12,
                juce::Justification::centredLeft, true);

    // In the effect build, the status starts after the three tabs, which end at x 282. The
    // instrument has no tabs, so it starts at the left edge.
    const int statusX = processor.isInstrument ? 16 : 294;
    g.setColour (palette::dim);
    g.setFont (uiFont (14.5f));
    // At least 10 pixels wide, 12 pixels short of the bars, and at most two lines.
    g.drawFittedText (status, statusX, 58, juce::jmax (10, statusLineRight() - statusX - 12), 26,
                      juce::Justification::centredLeft, 2);

    if (settingsOpen)
        paintSettings (g);
    else if (page == 0)
        paintRuler (g);
    paintFooter (g);
}

juce::StringArray PlivenEditor::settingsLines() const
{
    // Before the host's first prepare call the latency belongs to the 48 kHz the processor starts at.
    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    // For example, 2048 samples at 48000 Hz reads as about 42.67 ms.
    const auto latencyMs = processor.getLatencySamples() * 1000.0 / rate;
    return {
        processor.isInstrument
            ? juce::String ("Latency: none. PLIVEN Instrument answers on the note's own sample.")
            : "Latency: " + juce::String (latencyMs)
                  + " ms, reported to your DAW and compensated: a layer starts exactly on the hit it follows.",
        "Song key: " + keyName (processor.engine.shownKey.load())
            + " (set it above if the detection is wrong; KEY MATCH uses it).",
        "Samples up to 30 s are stored inside the project and inside your presets; longer ones are found by their file path.",
        "SAVE AS MY DEFAULT stores the current state for new PLIVEN instances (outside the project).",
        "COMPLEX warp: Signalsmith Stretch (MIT licence, Signalsmith Audio Ltd).",
    };
}

void PlivenEditor::paintSettings (juce::Graphics& g)
{
    g.setColour (palette::text);
    g.setFont (titleFont (13.0f));
    g.drawText ("SETTINGS", 60, 108, 300, 20, juce::Justification::centredLeft, true);

    g.setColour (palette::dim);
    g.setFont (uiFont (15.0f));
    const auto lines = settingsLines();
    for (int i = 0; i < lines.size(); ++i)
        g.drawFittedText (lines[i], 60, 390 + 24 * i, getWidth() - 120, 22, juce::Justification::centredLeft, 1);
}

void PlivenEditor::paintRuler (juce::Graphics& g)
{
    // The ruler starts at x 214 and spans the width minus 366 pixels.
    const float w = (float) (getWidth() - 366);
    const int stepsPerBar = view.pattern.stepsPerBar, steps = view.pattern.length;
    // Counts four beats per bar. For example, 32 steps at 16 per bar loop every 8 beats, never
    // less than a quarter beat.
    const double loopBeats = juce::jmax (steps * 4.0 / juce::jmax (stepsPerBar, 1), 0.25);
    // The beat where the current pass of the loop began. With playBeat 10.5 and an 8-beat loop it
    // is 8, so the head sits 2.5/8 of the way along.
    const double loopStart = std::floor (view.playBeat / loopBeats) * loopBeats;
    // For example, 16 steps per bar gives 4 per beat and 12 gives 3. Grids under 4 steps per bar
    // count every step as a beat.
    const int stepsPerBeat = juce::jmax (stepsPerBar / 4, 1);

    g.setFont (uiFont (12.5f, true));
    for (int i = 0; i < steps; ++i)
    {
        const float x = 214.0f + (float) i * w / (float) juce::jmax (steps, 1);
        // Steps between beats get only a short 3-pixel tick and no label.
        if (i % stepsPerBeat != 0)
        {
            g.setColour (palette::faint);
            g.fillRect (x, 191.0f, 1.0f, 3.0f);
            continue;
        }
        const int bar = i / juce::jmax (stepsPerBar, 1) + 1;
        // For example, step 20 on a 16 grid is bar 2, beat 4 / 4 + 1 = 2, and is labelled "2.2".
        // Bar starts show just the bar number.
        const int beat = (i % juce::jmax (stepsPerBar, 1)) / stepsPerBeat + 1;
        const bool barStart = beat == 1;
        g.setColour (barStart ? palette::text : palette::dim);
        g.drawText (barStart ? juce::String (bar) : juce::String (bar) + "." + juce::String (beat), (int) x + 3, 174,
                    40, 14, juce::Justification::centredLeft, true);
        g.setColour (barStart ? palette::dim : palette::faint);
        g.fillRect (x, 188.0f, 1.0f, 6.0f);
    }

    if (view.playing)
    {
        // Uses the same scale as the step ticks, so the head lines up with the step being played.
        const auto h = (float) (214.0 + (view.playBeat - loopStart) / loopBeats * w);
        g.setColour (palette::accent);
        juce::Path head;
        head.addTriangle (h - 3.5f, 187.0f, h + 3.5f, 187.0f, h, 194.0f);
        g.fillPath (head);
    }
}

juce::String PlivenEditor::footerText() const
{
    const auto dot = dotSeparator();
    // The voice count and tempo are read live, which is why the timer repaints the footer band
    // every tick.
    return "ORLENBY AUDIO" + dot + (processor.isInstrument ? "PLIVEN INSTRUMENT " : "PLIVEN ") + "1.0.1" + dot
           + "voices " + juce::String (processor.engine.activeVoices.load()) + dot
           + juce::String (processor.engine.tempo.load(), 1) + " BPM";
}

void PlivenEditor::paintFooter (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto dot = dotSeparator();
    g.setColour (palette::faint);
    g.setFont (uiFont (13.0f));
    g.drawText (footerText(), 16, H - 21, 520, 16, juce::Justification::centredLeft, true);
    g.drawText ("drop audio on a layer" + dot + "drop a clip on GUIDE to follow it" + dot + "? = how it works",
                W - 576, H - 21, 560, 16, juce::Justification::centredRight, true);
}

//==============================================================================
void PlivenEditor::timerCallback()
{
    // Runs before anything is read, so work the processor finishes here shows up in this same
    // tick.
    processor.serviceNonRealtime();

    // The instrument is always on page 0. The effect follows "mode", clamped to the three pages.
    const int newPage = processor.isInstrument ? 0 : juce::jlimit (0, 2, (int) processor.getParamValue ("mode"));
    if (newPage != page)
    {
        page = newPage;
        showPage();
    }
    for (int i = 0; i < 3; ++i)
        tabs[(size_t) i].setToggleState (! settingsOpen && page == i, juce::dontSendNotification);

    // Layers, pattern, fill and guide clip are only copied when the processor's revision changes,
    // not on every tick.
    const auto revision = (juce::int64) processor.revision.load();
    if (revision != lastRevision)
    {
        lastRevision = revision;
        for (int slot = 0; slot < pliven::numSlots; ++slot)
            view.layers[(size_t) slot] = processor.copyLayer (slot);
        view.pattern = processor.getPattern();
        view.fill = processor.getFillProgram();
        view.clip = processor.getGuideClip();
        refreshPatternChips();
    }

    // Hit history, play position and auto guide change constantly, so they are copied every tick.
    view.hits = processor.getHitHistory();
    view.playBeat = processor.engine.songBeat.load();
    view.playing = processor.engine.playing.load();
    view.autoGuide = processor.engine.effectiveGuide.load();

    const auto presetName = processor.getPresetName();
    if (presetButton.getButtonText() != presetName)
        presetButton.setButtonText (presetName);

    const bool favourite = favourites.isFavourite (presetName, processor.isUserPreset());
    // The palette colours are compared too, so a change of palette also repaints the star.
    if (favourite != star.favourite || star.onColour != palette::accent || star.offColour != palette::dim)
    {
        star.favourite = favourite;
        star.onColour = palette::accent;
        star.offColour = palette::dim;
        star.repaint();
    }

    const bool bActive = processor.isBActive();
    // Both buttons are switched together, keyed on the A/B button's text alone.
    if (abButton.getButtonText() != (bActive ? "B" : "A"))
    {
        abButton.setButtonText (bActive ? "B" : "A");
        copyAbButton.setButtonText (bActive ? "B>A" : "A>B");
    }

    refreshLearnChip();
    refreshFollowChip();

    const bool guideChipsShown = ! settingsOpen && page == 0;
    // REMOVE needs a dropped clip with notes, and HEAR needs a sample in the guide clip slot. Both
    // show only on the layers page.
    removeChip.setVisible (guideChipsShown && ! view.clip.notes.empty());
    hearChip.setVisible (guideChipsShown && view.layers[(size_t) pliven::guideClipSlot].sample != nullptr);

    const int rollStyle = (int) processor.getParamValue ("rollStyle");
    tightChip.setToggleState (rollStyle == 0, juce::dontSendNotification);
    swingChip.setToggleState (rollStyle == 1, juce::dontSendNotification);
    hypnoticChip.setToggleState (rollStyle == 2, juce::dontSendNotification);

    keyChip.refresh();
    scaleChip.refresh();
    detailPanel.refresh();

    const auto newStatus = processor.getStatus();
    if (newStatus != status)
    {
        status = newStatus;
        // Only the status band is repainted, and only when the text changes.
        repaint (0, 52, getWidth(), 36);
    }
    // The footer band is repainted every tick for the live voice count and tempo.
    repaint (0, getHeight() - 24, getWidth(), 24);

    // The layers page repaints its strip, rows and ruler band. Settings repaints everything
    // because its lines include the live key. The roll and fill pages only repaint the stage.
    if (! settingsOpen && page == 0)
    {
        guideStrip.repaint();
        for (auto& row : rows)
            row->repaint();
        repaint (214, 170, getWidth() - 214, 26);
    }
    else if (settingsOpen)
        repaint();
    else
        trackStage.repaint();
    // Runs last, so the repaints queued above are painted within this tick.
    paintWaitingRepaints();
}

void PlivenEditor::refreshPatternChips()
{
    setTextIfChanged (gridChip, gridText (view.pattern.stepsPerBar));
    setTextIfChanged (lengthChip, lengthText (view.pattern));
}

void PlivenEditor::refreshLearnChip()
{
    const int state = processor.engine.learnState.load();
    setTextIfChanged (learnChip, state == pliven::Engine::learnArmed       ? "WAIT.."
                                 : state == pliven::Engine::learnRecording ? "LISTEN"
                                                                           : "LEARN");
    // While armed or recording, the chip toggles every 300 ms to blink. When idle it stays lit.
    const bool lit = state == pliven::Engine::learnIdle || (juce::Time::getMillisecondCounter() / 300) % 2 == 0;
    learnChip.setToggleState (lit, juce::dontSendNotification);
    // Repainted every tick because the blink changes the toggle state without changing the text.
    learnChip.repaint();
}

void PlivenEditor::refreshFollowChip()
{
    const int guide = (int) processor.getParamValue ("guide");
    // A guide of 0 shows which source AUTO picked. For example, a guide of 2 reads "FOLLOW  MIDI
    // NOTES".
    const auto text = guide != 0 ? "FOLLOW  " + juce::String (guideNames[juce::jlimit (0, 4, guide)])
                                 : "FOLLOW  AUTO: " + juce::String (guideNames[juce::jlimit (1, 4, view.autoGuide)]);
    setTextIfChanged (followChip, text);
}

//==============================================================================
int PlivenEditor::dropTargetAt (int y) const
{
    // Off the layers page, a drop targets the selected row.
    if (settingsOpen || page != 0)
        return view.selected;
    // -1 marks the guide band, from the guide strip down through the chip row.
    if (y >= 86 && y <= 195)
        return -1;
    // Rows are 74 pixels apart from y 196. For example, y 300 falls in row 1 (270 to 343).
    for (int n = 0; n < 4; ++n)
        if (y >= 196 + 74 * n && y < 270 + 74 * n)
            return n;
    return view.selected;
}

bool PlivenEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
    {
        const juce::File file (path);
        // One usable file among many is enough to accept the whole drag.
        if (PlivenProcessor::isAudioFile (file) || PlivenProcessor::isMidiFile (file) || isPresetFile (file))
            return true;
    }
    return false;
}

void PlivenEditor::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    // Sets the highlight at once on entry, not only after the first move.
    fileDragMove (files, x, y);
}

void PlivenEditor::fileDragMove (const juce::StringArray&, int, int y)
{
    const int target = dropTargetAt (y);
    if (target != view.dropTarget)
    {
        view.dropTarget = target;
        repaint();
    }
}

void PlivenEditor::fileDragExit (const juce::StringArray&)
{
    // -2 means no drag in progress, which keeps it apart from -1, the guide band.
    view.dropTarget = -2;
    repaint();
}

void PlivenEditor::filesDropped (const juce::StringArray& files, int, int y)
{
    // The target is taken before any page switch, so a drop on another page goes to the selected
    // row.
    const int target = dropTargetAt (y);
    view.dropTarget = -2;
    // The page is switched at once for the drop, and "mode" is set so the next tick agrees instead
    // of switching back.
    if (settingsOpen || page != 0)
    {
        settingsOpen = false;
        settingsButton.setToggleState (false, juce::dontSendNotification);
        showPage();
        repaint();
        processor.setParamValue ("mode", 0.0f);
    }
    runDrop (files, target);
    repaint();
}

void PlivenEditor::runDrop (const juce::StringArray& files, int target)
{
    // planDrop turns the files into actions, which run in the order it returns them.
    for (const auto& action : planDrop (files, target))
    {
        switch (action.kind)
        {
            case DropAction::preset:
                processor.loadPreset (action.file);
                break;
            case DropAction::guide:
                // Audio decodes and is analysed on the pool like a layer's sample, so a long
                // file never holds up the host's window; a MIDI file is small and read at once.
                if (PlivenProcessor::isAudioFile (action.file))
                    processor.loadFile (pliven::guideClipSlot, action.file);
                else
                    processor.loadGuide (action.file);
                break;
            case DropAction::layer:
                processor.loadFile (action.slot, action.file);
                // A file dropped on a layer also selects that layer's row.
                selectRow (action.slot);
                break;
        }
    }
}
