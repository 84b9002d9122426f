/*
 * The editor for one sound layer: knobs, bars and chips bound to that layer's parameters, a
 * waveform with its region, cuts and playhead, and menus for loop length, slicing and root note.
 * It reads a copy of the layer from view->layers and writes through the processor's editLayer,
 * then copies the layer back into the view so painting sees the change. A press on the waveform
 * calls beginEdit, and closeGesture, run on mouseUp or in the destructor, ends it. setLayer binds
 * the controls. While `slot` is negative, only the background paints and menus do nothing.
 */
#include "DetailPanel.h"

#include "DetailTexts.h"
#include "EditorText.h"
#include "Palette.h"
#include "PlivenLook.h"
#include "SampleData.h"
#include "Typefaces.h"
#include "View.h"
#include "WaveformGestures.h"

#include <algorithm>
#include <cmath>

namespace
{
// Chosen on mouseDown and kept until closeGesture has read it on release.
constexpr int noDrag = 0, moveCutDrag = 1, trimStartDrag = 2, trimEndDrag = 3;
// The sliceMode of hand-placed cuts. Trimming the region or changing loop length reslices every
// other mode but leaves these cuts alone.
constexpr int manualSlices = 5;
constexpr float handleBand = 42.0f; // the region handles are grabbed above this y

bool isSample (const PlivenProcessor::Layer& layer)
{
    // A layer counts as a sample only when its source is the sample source and a sample is loaded.
    return layer.source == pliven::sourceSample && layer.sample != nullptr;
}

struct LoopChoice
{
    const char* text;
    double bars;
};

// Menu id is index + 1. Bars 0 means detected and -1 means free speed, and the tick compares bars
// within 1e-6.
constexpr LoopChoice loopChoices[] = { { "Auto (detected)", 0.0 }, { "Free (its own speed)", -1.0 }, { "1 beat", 0.25 },
                                       { "2 beats", 0.5 }, { "1 bar", 1.0 }, { "2 bars", 2.0 }, { "4 bars", 4.0 },
                                       { "8 bars", 8.0 }, { "16 bars", 16.0 } };

struct SliceChoice
{
    int id;
    const char* text;
    int mode;
    float sense;
};

// `id` is both the menu id and index + 1 into this array, since chooseSlices reads sliceChoices[id
// - 1], so the ids must stay 1..8 in order.
constexpr SliceChoice sliceChoices[] = { { 1, "Transients (few)", 0, 0.3f }, { 2, "Transients", 0, 0.6f },
                                         { 3, "Transients (many)", 0, 0.9f }, { 4, "Grid 1/4", 1, 0.0f },
                                         { 5, "Grid 1/8", 2, 0.0f }, { 6, "Grid 1/16", 3, 0.0f },
                                         { 7, "Grid 1/32", 4, 0.0f }, { 8, "No slices", 6, 0.0f } };

bool sliceChoiceTicked (const SliceChoice& choice, const PlivenProcessor::Layer& layer)
{
    if (choice.mode != layer.sliceMode)
        return false;
    if (choice.mode != 0)
        return true;
    const float sense = layer.sliceSense;
    // The three transient choices share mode 0, so the tick comes from the sense band: below 0.45,
    // 0.45 to 0.75, or 0.75 and above. For example, sense 0.6 ticks "Transients".
    return choice.id == 1 ? sense < 0.45f : (choice.id == 2 ? sense >= 0.45f && sense < 0.75f : sense >= 0.75f);
}

// Root menu range. Each note's item id is note + 2, so id 1 stays free for Auto; note 60 becomes
// id 62.
constexpr int firstRootNote = 24, lastRootNote = 96;
} // namespace

DetailPanel::DetailPanel (View& v, PlivenProcessor& p)
    : play (p, "PLAY", "What a note does. GATE: the sample runs with the song and notes open it. CHOP: every note plays the next slice. HIT: every note plays the sample from its start."),
      warp (p, "WARP", "How pitch and tempo are handled. REPITCH: like a sampler. BEATS: slices on the grid (drums). TONES: one voice, formants kept (vocals, bass). COMPLEX: chords and full loops. SLICE: cut on the grid + studio-quality transposed copies (vocal / melodic loops, no stretch artefacts)."),
      chop (p, "CHOP", "Which slice a note plays."),
      hits (p, "HITS", "Which hits of the track this layer answers: any, only the low ones (kick), mid (snare) or high (hat)."),
      view (&v),
      owner (p)
{
    loop.setTooltip ("How long the sample is in bars. AUTO = what PLIVEN detected. A loop is stretched to the tempo, FREE plays at its own speed.");
    slices.setTooltip ("How the sample is cut. Click the waveform to add a cut, drag to move it, right-click to remove it.");
    root.setTooltip ("The note the sample sounds at (for following notes). AUTO = detected.");
    keyMatch.setTooltip ("Transposes the sample into the song's key.");
    nearestOctave.setTooltip ("Follows the note names but stays in the sample's own octave.");
    reverse.setTooltip ("Plays the sample backwards.");
    loop.onClick = [this] { loopMenu(); };
    slices.onClick = [this] { slicesMenu(); };
    root.onClick = [this] { rootMenu(); };

    for (auto* c : std::initializer_list<juce::Component*> { &level, &pan, &pitch, &tune, &attack, &length, &release, &tone,
                                                              &fine, &formant, &glide, &start,
                                                              &play, &warp, &loop, &slices, &root, &keyMatch, &nearestOctave,
                                                              &reverse, &chop, &hits })
        addAndMakeVisible (c);
}

DetailPanel::~DetailPanel()
{
    closeGesture();
}

const PlivenProcessor::Layer& DetailPanel::layer() const
{
    // The clamp keeps the index inside view->layers even for an unset slot.
    return view->layers[(size_t) std::clamp (slot, 0, pliven::numSoundLayers - 1)];
}

PlivenProcessor& DetailPanel::processor() const
{
    return owner;
}

void DetailPanel::resized()
{
    // The right-hand bars fill what is left after x = 960 with a 12 px margin. For example, a
    // width of 1200 gives 228.
    const int barWidth = getWidth() - 972;
    const std::pair<juce::Component*, juce::Rectangle<int>> places[] = {
        { &level, { 676, 20, 68, 84 } }, { &pan, { 744, 20, 68, 84 } }, { &pitch, { 812, 20, 68, 84 } }, { &tune, { 880, 20, 68, 84 } },
        { &attack, { 676, 106, 68, 84 } }, { &length, { 744, 106, 68, 84 } }, { &release, { 812, 106, 68, 84 } }, { &tone, { 880, 106, 68, 84 } },
        { &fine, { 960, 28, barWidth, 26 } }, { &formant, { 960, 66, barWidth, 26 } }, { &glide, { 960, 104, barWidth, 26 } },
        { &start, { 960, 142, barWidth, 26 } },
        { &play, { 12, 138, 104, 22 } }, { &warp, { 122, 138, 122, 22 } }, { &loop, { 250, 138, 150, 22 } },
        { &slices, { 406, 138, 156, 22 } }, { &root, { 568, 138, 106, 22 } },
        { &keyMatch, { 12, 164, 104, 22 } }, { &nearestOctave, { 122, 164, 122, 22 } }, { &reverse, { 250, 164, 94, 22 } },
        { &chop, { 350, 164, 150, 22 } }, { &hits, { 506, 164, 150, 22 } } };
    for (const auto& [component, bounds] : places)
        component->setBounds (bounds);
}

void DetailPanel::setLayer (int s)
{
    // A repeated slot returns early, so re-selecting the same layer neither rebinds nor refreshes.
    if (s == slot)
        return;
    slot = s;
    auto& p = processor();
    for (auto [knob, suffix] : { std::pair { &level, "level" }, { &pan, "pan" }, { &pitch, "pitch" }, { &tune, "tune" },
                                 { &attack, "attack" }, { &length, "length" }, { &release, "release" }, { &tone, "tone" } })
        knob->attach (p, layerParamId (slot, suffix));
    for (auto [bar, suffix] : { std::pair { &fine, "fine" }, { &formant, "formant" }, { &glide, "glide" }, { &start, "start" } })
        bar->attach (p, layerParamId (slot, suffix));
    // The chop and hits chips map to the layer's "order" and "band" parameters.
    for (auto [chip, suffix] : { std::pair { &play, "play" }, { &warp, "warp" }, { &chop, "order" }, { &hits, "band" } })
    {
        chip->paramId = layerParamId (slot, suffix);
        chip->refresh();
    }
    for (auto [chip, suffix] : { std::pair { &keyMatch, "key" }, { &nearestOctave, "fold" }, { &reverse, "reverse" } })
        chip->attach (p, layerParamId (slot, suffix));
    refresh();
}

void DetailPanel::refresh()
{
    if (slot < 0)
        return;
    const auto& l = layer();
    const bool sample = isSample (l);
    // A track layer enables the general controls. The sample-only ones (tune, formant, start,
    // loop, slices, root, key match, chop) need a loaded sample.
    const bool source = sample || l.source == pliven::sourceTrack;

    for (auto* c : std::initializer_list<juce::Component*> { &level, &pan, &pitch, &attack, &length, &release, &tone, &fine,
                                                              &glide, &play, &warp, &nearestOctave, &reverse, &hits })
        c->setEnabled (source);
    for (auto* c : std::initializer_list<juce::Component*> { &tune, &formant, &start, &loop, &slices, &root, &keyMatch, &chop })
        c->setEnabled (sample);
    // The hit-band choice is hidden when the processor is an instrument.
    hits.setVisible (! processor().isInstrument);

    for (auto* chip : { &play, &warp, &chop, &hits })
        chip->refresh();

    for (auto [chip, text] : { std::pair { &loop, detailTexts::loopChip (l) }, { &slices, detailTexts::slicesChip (l) },
                               { &root, detailTexts::rootChip (l) } })
        if (chip->text != text)
        {
            chip->text = text;
            chip->repaint();
        }
    // What moves between edits is the information line, the waveform and its playhead; the
    // controls repaint themselves when they change.
    repaint (0, 0, (int) (WaveformMap::left + WaveformMap::width) + 1, (int) (WaveformMap::top + WaveformMap::height) + 1);
}

//==============================================================================
void DetailPanel::paint (juce::Graphics& g)
{
    g.setColour (palette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    if (slot < 0)
        return;

    const auto& l = layer();
    g.setColour (palette::text);
    g.setFont (titleFont (10.5f));
    g.drawText ("LAYER " + juce::String (slot + 1), 12, 6, 80, 14, juce::Justification::centredLeft);

    juce::String info;
    if (l.source == pliven::sourceTrack)
        info = "the track itself, re-played on the guide / pattern";
    else if (l.sample != nullptr)
        info = l.name + dotSeparator() + processor().describeLayer (slot);
    g.setColour (palette::dim);
    g.setFont (uiFont (13.0f));
    g.drawFittedText (info, 90, 6, 568, 14, juce::Justification::centredLeft, 1, 0.0f);

    g.setColour (palette::raised);
    g.fillRoundedRectangle (WaveformMap::left, WaveformMap::top, WaveformMap::width, WaveformMap::height, 4.0f);
    if (l.sample != nullptr)
        paintWaveform (g);
    else
        paintEmptyWaveform (g);
}

void DetailPanel::paintWaveform (juce::Graphics& g)
{
    const auto& l = layer();
    const auto& sample = *l.sample;
    const WaveformMap map (l);
    const float r0 = map.xOfSample (l.start), r1 = map.xOfSample (l.end);
    // Normalises to the sample's peak. The 0.05 floor caps the boost at 20 times for near-silent
    // samples.
    const float gain = 1.0f / std::max (sample.peak, 0.05f);
    const int points = (int) std::min (sample.overviewMax.size(), sample.overviewMin.size());
    const auto bright = palette::text.withAlpha (0.8f), dull = palette::faint.withAlpha (0.6f);

    juce::RectangleList<float> inside, outside; // each filled at once, not column by column
    // 646 one-pixel columns from x = 12, each taking the overview point at its share of the width.
    // For example, 1292 points means column i reads point 2i. With no points, nothing is drawn.
    for (int i = 0; points > 0 && i < 646; ++i)
    {
        const int k = std::clamp ((int) ((float) i / 646.0f * (float) points), 0, points - 1);
        const float top = gain * sample.overviewMax[(size_t) k], bottom = gain * sample.overviewMin[(size_t) k];
        // Each column becomes a rectangle about y = 78, 45.76 px per unit of normalised level and
        // at least 1 px tall. Columns between the region ends go to the bright list.
        const float x = 12.0f + (float) i;
        (r0 <= x && x <= r1 ? inside : outside).addWithoutMerging ({ x, 78.0f - 45.76f * top, 1.0f, std::max (45.76f * (top - bottom), 1.0f) });
    }
    g.setColour (bright);
    g.fillRectList (inside);
    g.setColour (dull);
    g.fillRectList (outside);

    int number = 0;
    const float dashes[] = { 3.5f, 2.5f };
    // Cuts are numbered in drawing order. A cut at the region start gets a transparent line but
    // still shows its number.
    for (const auto cut : l.slices)
    {
        if (! waveformGestures::isDrawn (l, cut))
            continue;
        ++number;
        const float x = map.xOfSample (cut);
        g.setColour (palette::text.withAlpha (cut == l.start ? 0.0f : 0.75f));
        g.drawDashedLine ({ x - 0.5f, 38.0f, x - 0.5f, 128.0f }, dashes, 2, 1.0f);
        g.setColour (palette::dim);
        g.setFont (uiFont (11.0f, true));
        g.drawText (juce::String (number), (int) x + 3, 27, 22, 11, juce::Justification::centredLeft);
    }

    g.setColour (palette::text);
    drawTriangle (g, r0, 26.0f, 9.0f, true);
    drawTriangle (g, r1, 26.0f, 9.0f, true);
    g.drawVerticalLine ((int) r0, 26.0f, 130.0f);
    // The end line is drawn 1 px to the left so it sits inside the region.
    g.drawVerticalLine ((int) r1 - 1, 26.0f, 130.0f);

    // Read without locking. A negative value hides the playhead, and otherwise it is a fraction of
    // the region, so 0.5 draws midway between r0 and r1.
    const float playhead = processor().engine.playhead[(size_t) slot].load (std::memory_order_relaxed);
    if (playhead >= 0.0f)
    {
        g.setColour (palette::accent);
        g.fillRect ((r1 - r0) * playhead + r0 - 0.75f, 26.0f, 1.5f, 104.0f);
    }
    if (view->dropTarget == slot)
    {
        g.setColour (palette::accent);
        g.drawRoundedRectangle (13.0f, 27.0f, 644.0f, 102.0f, 4.0f, 2.0f);
    }
}

void DetailPanel::paintEmptyWaveform (juce::Graphics& g)
{
    const auto& l = layer();
    juce::Path outline;
    outline.addRoundedRectangle (20.0f, 34.0f, 630.0f, 88.0f, 5.0f);
    juce::Path dashed;
    const float dashes[] = { 6.0f, 5.0f };
    juce::PathStrokeType (1.2f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour ((view->dropTarget == slot ? palette::accent : palette::faint).withAlpha (0.9f));
    g.fillPath (dashed);

    const bool track = l.source == pliven::sourceTrack;
    g.setColour (palette::text);
    g.setFont (uiFont (18.0f, true));
    g.drawText (track ? "THIS LAYER IS THE TRACK ITSELF" : (l.loading ? "ANALYSING..." : "DROP ANY AUDIO HERE"),
                12, 26, 646, 78, juce::Justification::centred);
    g.setColour (palette::dim);
    g.setFont (uiFont (14.0f));
    g.drawText (track ? "it layers the track's own hits: transpose it with PITCH, draw where it plays"
                      : "a loop, a vocal, a one-shot: PLIVEN finds its tempo, key and hits and locks it onto the guide",
                12, 56, 646, 74, juce::Justification::centred);
}

//==============================================================================
void DetailPanel::edit (const std::function<void (PlivenProcessor::Layer&)>& fn)
{
    // Each gesture step goes through editLayer. The fresh copy then replaces the view's, and the
    // whole panel repaints.
    processor().editLayer (slot, fn, false);
    view->layers[(size_t) slot] = processor().copyLayer (slot);
    repaint();
}

void DetailPanel::mouseDown (const juce::MouseEvent& e)
{
    // Reset on every press, so a press outside the waveform leaves no drag for mouseDrag to act
    // on.
    dragMode = noDrag;
    const float x = (float) e.x, y = (float) e.y;
    if (slot < 0 || ! WaveformMap::contains (x, y) || layer().sample == nullptr)
        return;

    const WaveformMap map (layer());
    const int d = map.cutAt (layer(), x);
    // Every path below ends this edit: right-click ends it at once, and the others through
    // closeGesture on release.
    processor().beginEdit();
    editSlot = slot;

    if (e.mods.isRightButtonDown())
    {
        if (d >= 0)
            edit ([d] (PlivenProcessor::Layer& l) { waveformGestures::removeCut (l, d); });
        // Clearing editSlot first means the following mouseUp's closeGesture does nothing.
        editSlot = -1;
        processor().endEdit ("Remove slice", false);
        return;
    }

    // On a region a few pixels wide both handles are in reach: the nearer one is taken, or the
    // end could never be pulled out again from under the start.
    const float r0 = map.xOfSample (layer().start), r1 = map.xOfSample (layer().end);
    const bool nearStart = std::abs (x - r0) < 6.0f && y < handleBand;
    const bool nearEnd = std::abs (x - r1) < 6.0f && y < handleBand;
    // For example, with r0 = 100 and r1 = 104 a press at x = 103 is near both handles. It lies
    // past the midpoint 102, so the end handle is taken.
    if (nearStart && ! (nearEnd && x > (r0 + r1) / 2.0f))
        dragMode = trimStartDrag;
    else if (nearEnd)
        dragMode = trimEndDrag;
    else if (d >= 0)
    {
        dragMode = moveCutDrag;
        dragSlice = d;
    }
    else
    {
        // A click away from cuts and handles adds a cut and grabs it in the same press, so it can
        // be dragged at once. If no cut ends up under the pointer, no drag follows.
        const int f = map.sampleAt (x);
        edit ([f] (PlivenProcessor::Layer& l) { waveformGestures::addCut (l, f); });
        dragSlice = WaveformMap (layer()).cutAt (layer(), x);
        dragMode = dragSlice >= 0 ? moveCutDrag : noDrag;
    }
}

void DetailPanel::mouseDrag (const juce::MouseEvent& e)
{
    // Drags are ignored once the panel has switched to another layer since the press.
    if (dragMode == noDrag || editSlot < 0 || editSlot != slot)
        return;

    const WaveformMap map (layer());
    // The end handle maps x with endAt; cuts and the start handle use sampleAt.
    const int v = dragMode == trimEndDrag ? map.endAt ((float) e.x) : map.sampleAt ((float) e.x);
    if (dragMode == moveCutDrag)
        edit ([v, index = dragSlice] (PlivenProcessor::Layer& l) { waveformGestures::moveCut (l, index, v); });
    else if (dragMode == trimStartDrag)
        edit ([v] (PlivenProcessor::Layer& l) { waveformGestures::trimStart (l, v); });
    else
        edit ([v] (PlivenProcessor::Layer& l) { waveformGestures::trimEnd (l, v); });
}

void DetailPanel::mouseUp (const juce::MouseEvent&)
{
    closeGesture();
    dragMode = noDrag;
}

void DetailPanel::closeGesture()
{
    // A press opened an edit: it is closed whatever happened to the layer meanwhile (a program
    // change or restore may have removed its sample), or undo would stay open for the session.
    if (editSlot < 0)
        return;
    const int s = std::exchange (editSlot, -1);
    // A region change reslices inside the still-open edit, so one undo restores both the region
    // and the cuts. Manual cuts are kept.
    const bool trim = dragMode == trimStartDrag || dragMode == trimEndDrag;
    if (trim)
    {
        const auto current = processor().copyLayer (s);
        if (current.sample != nullptr && current.sliceMode != manualSlices)
            processor().reslice (s);
    }
    processor().endEdit (trim ? "Region" : "Slice", false);
    view->layers[(size_t) s] = processor().copyLayer (s);
}

void DetailPanel::mouseMove (const juce::MouseEvent& e)
{
    const float x = (float) e.x, y = (float) e.y;
    auto cursor = juce::MouseCursor::NormalCursor;
    if (slot >= 0 && WaveformMap::contains (x, y) && layer().sample != nullptr)
        cursor = WaveformMap (layer()).cutAt (layer(), x) < 0 && y >= handleBand ? juce::MouseCursor::CrosshairCursor
                                                                                  : juce::MouseCursor::LeftRightResizeCursor;
    setMouseCursor (cursor);
}

//==============================================================================
void DetailPanel::showMenu (juce::PopupMenu menu, Chip& target, void (DetailPanel::*choose) (int))
{
    if (slot < 0)
        return;
    // The SafePointer stops the callback when the panel is gone. A dismissed menu passes id 0,
    // which each choose method rejects.
    showMenuInLook (menu, target, juce::PopupMenu::Options().withTargetComponent (&target),
                    [safe = juce::Component::SafePointer<DetailPanel> (this), choose] (int id)
                    {
                        if (safe != nullptr)
                            (safe.getComponent()->*choose) (id);
                    });
}

void DetailPanel::loopMenu()
{
    showMenu (loopMenuItems(), loop, &DetailPanel::chooseLoop);
}

void DetailPanel::slicesMenu()
{
    showMenu (slicesMenuItems(), slices, &DetailPanel::chooseSlices);
}

void DetailPanel::rootMenu()
{
    showMenu (rootMenuItems(), root, &DetailPanel::chooseRoot);
}

juce::PopupMenu DetailPanel::loopMenuItems() const
{
    juce::PopupMenu menu;
    int id = 1;
    for (const auto& choice : loopChoices)
        menu.addItem (id++, choice.text, true, std::abs (choice.bars - layer().bars) < 1.0e-6);
    return menu;
}

juce::PopupMenu DetailPanel::slicesMenuItems() const
{
    juce::PopupMenu menu;
    for (const auto& choice : sliceChoices)
    {
        // Separators split the transient choices, the grid choices and "No slices".
        if (choice.id == 4 || choice.id == 8)
            menu.addSeparator();
        menu.addItem (choice.id, choice.text, true, sliceChoiceTicked (choice, layer()));
    }
    return menu;
}

juce::PopupMenu DetailPanel::rootMenuItems() const
{
    juce::PopupMenu menu;
    // Auto is ticked while root is negative, meaning no root has been chosen.
    menu.addItem (1, "Auto (" + detailTexts::detectedRoot (layer()) + ")", true, layer().root < 0);
    for (int note = firstRootNote; note <= lastRootNote; ++note)
        menu.addItem (note + 2, noteName (note), true, layer().root == note);
    return menu;
}

void DetailPanel::chooseLoop (int id)
{
    if (slot < 0 || id < 1 || id > (int) std::size (loopChoices))
        return;
    // The new length and the cuts it moves are one step: undo gives back both.
    const double bars = loopChoices[id - 1].bars;
    auto& p = processor();
    p.beginEdit();
    p.editLayer (slot, [bars] (PlivenProcessor::Layer& l) { l.bars = bars; }, true);
    // Manual cuts are kept as placed; any other mode is recut for the new length.
    if (p.copyLayer (slot).sliceMode != manualSlices)
        p.reslice (slot);
    p.endEdit ("Edit layer", false);
    view->layers[(size_t) slot] = p.copyLayer (slot);
    refresh();
}

void DetailPanel::chooseSlices (int id)
{
    if (slot < 0 || id < 1 || id > (int) std::size (sliceChoices))
        return;
    const auto& choice = sliceChoices[id - 1];
    auto& p = processor();
    p.beginEdit();
    p.editLayer (slot, [choice] (PlivenProcessor::Layer& l)
    {
        l.sliceMode = choice.mode;
        if (choice.mode == 0)
            l.sliceSense = choice.sense;
    }, false);
    // Reslices whichever mode was chosen, within the same edit, so undo restores the mode and the
    // cuts together.
    p.reslice (slot);
    p.endEdit ("Slices", false);
    view->layers[(size_t) slot] = p.copyLayer (slot);
    refresh();
}

void DetailPanel::chooseRoot (int id)
{
    // Accepts id 1 (Auto) or a note id from firstRootNote + 2 to lastRootNote + 2.
    if (slot < 0 || id < 1 || (id > 1 && (id - 2 < firstRootNote || id - 2 > lastRootNote)))
        return;
    const int note = id == 1 ? -1 : id - 2;
    // Unlike the loop and slice choices, this change runs without a beginEdit/endEdit pair.
    processor().editLayer (slot, [note] (PlivenProcessor::Layer& l) { l.root = note; }, true);
    view->layers[(size_t) slot] = processor().copyLayer (slot);
    refresh();
}
