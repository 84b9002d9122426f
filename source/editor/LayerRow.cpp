/*
 * One layer's row. It has a header on the left (power dot, number, source name, three chips, a
 * hint) and, to its right, a waveform strip over the step grid. paint puts cached pictures
 * together (header, wave, grid, lit grid), each keyed on what it shows. Presses on the header
 * toggle parameters or open the source menu. A press on the grid opens an edit with beginEdit,
 * dragging changes steps through edit, and mouseUp or the destructor closes it with endEdit. Every
 * edit goes through the processor and then copies the layer back into view->layers, which is what
 * painting reads.
 */
#include "LayerRow.h"

#include "AudioFileTypes.h"
#include "BuiltinSounds.h"
#include "EditorText.h"
#include "Palette.h"
#include "PassWindow.h"
#include "PatternGestures.h"
#include "PlivenLook.h"
#include "SampleData.h"
#include "Typefaces.h"
#include "View.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int headerWidth = 190;
// Menu item ids. Built-in sound k gets id 100 + k, and chooseSource checks that range against
// numBuiltinSounds.
constexpr int loadFileItem = 1, trackItem = 2, clearPatternItem = 3, removeSampleItem = 4, firstBuiltinItem = 100;

// Also the click area for the source menu and the screen area the menu opens from.
const juce::Rectangle<int> nameBox { 40, 4, 144, 20 };

bool hasSource (const PlivenProcessor::Layer& layer)
{
    // A chosen sample counts only once it has loaded; an empty slot or a missing sample does not.
    return layer.source == pliven::sourceTrack || (layer.source == pliven::sourceSample && layer.sample != nullptr);
}

/** A cell without the pixel either side that separates it from its neighbours. */
juce::Rectangle<float> cellInside (juce::Rectangle<float> cell)
{
    // The width is clamped at zero so a very narrow cell never turns negative.
    return { cell.getX() + 1.0f, cell.getY(), std::max (cell.getWidth() - 2.0f, 0.0f), std::max (cell.getHeight(), 0.0f) };
}
} // namespace

LayerRow::LayerRow (View& v, int layerIndex) : view (&v), index (layerIndex)
{
}

LayerRow::~LayerRow()
{
    // A row closed in the middle of a drag still closes its edit, or undo would stay open.
    if (editOpen)
        processor().endEdit ("Pattern", false);
}

const PlivenProcessor::Layer& LayerRow::layer() const
{
    // The index is not range-checked here; it relies on the row's index lying within view->layers.
    return view->layers[(size_t) index];
}

PlivenProcessor& LayerRow::processor() const
{
    return *view->processor;
}

juce::String LayerRow::paramId (const char* suffix) const
{
    return layerParamId (index, suffix);
}

float LayerRow::param (const char* suffix) const
{
    return processor().getParamValue (paramId (suffix));
}

void LayerRow::setTrigger (bool rhythm, bool pattern, bool inGaps)
{
    // Stores the numeric trigger mode that triggerFor derives from the three switches.
    processor().setParamValue (paramId ("trig"), (float) patternGestures::triggerFor (rhythm, pattern, inGaps));
}

void LayerRow::edit (const std::function<void (PlivenProcessor::Layer&)>& fn)
{
    // The view's copy is refreshed at once, because paint and the drag code read layer() from the
    // view, not from the processor.
    processor().editLayer (index, fn, false);
    view->layers[(size_t) index] = processor().copyLayer (index);
    repaint();
}

//==============================================================================
void LayerRow::paint (juce::Graphics& g)
{
    // Decoded from the "trig" parameter; its rhythm, pattern and t fields drive the chips, the
    // hint and the grid colour.
    const Trigger trigger (param ("trig"));
    const bool on = param ("on") > 0.5f;
    const auto look = headerLook (trigger, on);
    // The header is drawn through headerCache with its HeaderLook as the key. Anything paintHeader
    // shows must therefore come from the look, or it would go stale in the cache.
    g.drawImageAt (headerCache.get (look, std::min (getWidth(), headerWidth), getHeight(), [&] (juce::Graphics& hg) { paintHeader (hg, look); }),
                   0, 0);
    paintSampleStrip (g, on);
    paintFiredMarkers (g);
    paintGrid (g, trigger.pattern, on);

    if (view->dropTarget == index)
    {
        g.setColour (palette::accent);
        g.drawRoundedRectangle (1.0f, 1.0f, (float) std::max (getWidth() - 2, 0), (float) std::max (getHeight() - 2, 0), 6.0f, 2.0f);
    }
}

LayerRow::HeaderLook LayerRow::headerLook (const Trigger& trigger, bool on) const
{
    const auto& l = layer();
    HeaderLook look;
    look.selected = view->selected == index;
    look.source = hasSource (l);
    look.on = on;
    look.rhythm = trigger.rhythm;
    look.pattern = trigger.pattern;
    look.notes = param ("notes") > 0.5f;
    // Name priority: analysing, then the track itself, then the sample's name, then a missing
    // file, else the drop prompt.
    look.name = "DROP AUDIO HERE";
    look.nameColour = look.source ? palette::text : palette::dim;
    if (l.loading)
        look.name = "ANALYSING...";
    else if (l.source == pliven::sourceTrack)
        look.name = "THE TRACK ITSELF";
    else if (l.sample != nullptr)
        look.name = l.name;
    else if (l.path.isNotEmpty())
    {
        // A path with no sample is shown in the off colour with its file name.
        look.name = "MISSING: " + juce::File (l.path).getFileName();
        look.nameColour = palette::off;
    }

    look.hint = "any loop, vocal or one-shot";
    // With RHYTHM and PATTERN both lit, the hint names the mode: t == 4 means gaps, anything else
    // hits. Clicking the hint line switches between 3 and 4.
    if (trigger.rhythm && trigger.pattern)
        look.hint = trigger.t == 4 ? "pattern only in the guide's gaps  (click)" : "pattern only on the guide's hits  (click)";
    else if (look.source)
        look.hint = processor().describeLayer (index);
    return look;
}

void LayerRow::paintHeader (juce::Graphics& g, const HeaderLook& look) const
{
    const int h = getHeight();
    // Filled first so the rounded corners sit on the window's colour, keeping the cached image
    // opaque.
    g.fillAll (palette::bg); // opaque: the rows lie on the window's background
    g.setColour (look.selected ? palette::raised : palette::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) std::min (getWidth(), headerWidth), (float) h, 6.0f);
    if (look.selected)
    {
        g.setColour (palette::accent);
        g.fillRoundedRectangle (0.0f, 6.0f, 3.0f, (float) (h - 12), 1.5f);
    }

    // The dot is faint with no source; with a source it shows on or off.
    g.setColour (look.source ? (look.on ? palette::on : palette::off.withAlpha (0.9f)) : palette::off.withAlpha (0.35f));
    g.fillEllipse (10.0f, 9.0f, 9.0f, 9.0f);

    g.setColour (look.selected ? palette::text : palette::dim);
    g.setFont (titleFont (11.0f));
    g.drawText (juce::String (index + 1), 23, 6, 14, 15, juce::Justification::centred);

    g.setColour (palette::bg.withAlpha (0.7f));
    g.fillRoundedRectangle (nameBox.toFloat(), 4.0f);
    g.setColour (look.nameColour);
    g.setFont (uiFont (14.0f, look.source));
    g.drawFittedText (look.name, 47, 4, 120, 20, juce::Justification::centredLeft, 1, 0.0f);

    g.setColour (palette::dim);
    juce::Path arrow;
    arrow.addTriangle (172.0f, 11.5f, 178.0f, 11.5f, 175.0f, 15.5f);
    g.fillPath (arrow);

    // Chips sit at x 8, 68 and 128, 56 px wide, the same spans clickHeader tests.
    const std::array<std::pair<const char*, bool>, 3> chips { { { "RHYTHM", look.rhythm }, { "NOTES", look.notes }, { "PATTERN", look.pattern } } };
    for (size_t k = 0; k < chips.size(); ++k)
    {
        const float x = 8.0f + 60.0f * (float) k;
        // A chip lights only when its switch is on and the layer has a source.
        const bool lit = chips[k].second && look.source;
        g.setColour (lit ? palette::accent.withAlpha (0.2f) : palette::bg.withAlpha (0.6f));
        g.fillRoundedRectangle (x, 29.0f, 56.0f, 18.0f, 4.0f);
        g.setColour (lit ? palette::accent.withAlpha (0.9f) : palette::line);
        g.drawRoundedRectangle (x + 0.5f, 29.5f, 55.0f, 17.0f, 4.0f, 1.0f);
        g.setColour (lit ? palette::text : palette::dim);
        g.setFont (uiFont (12.5f, true));
        g.drawText (chips[k].first, juce::Rectangle<float> (x, 29.0f, 56.0f, 18.0f), juce::Justification::centred);
    }

    g.setColour (palette::dim);
    g.setFont (uiFont (12.0f, false));
    g.drawFittedText (look.hint, 9, 50, 176, 15, juce::Justification::centredLeft, 1, 0.0f);
}

void LayerRow::paintSampleStrip (juce::Graphics& g, bool on)
{
    const auto& l = layer();
    // The strip starts at the grid's left edge and is at most 22 px tall.
    const int stripWidth = std::max (getWidth() - (int) StepGrid::left, 0);
    const int stripHeight = std::min (getHeight(), 22);
    const float x0 = StepGrid::left;
    g.setColour (palette::panel);
    g.fillRoundedRectangle (x0, 0.0f, (float) stripWidth, (float) stripHeight, 3.0f);

    // start < end also keeps region positive for the divisions below.
    if (l.sample != nullptr && l.start < l.end)
    {
        // The engine's meter is read without ordering and clamped to 0..1. It raises the wave's
        // alpha from 0.3 to 0.8.
        const float level = std::clamp (processor().engine.layerLevel[(size_t) index].load (std::memory_order_relaxed), 0.0f, 1.0f);
        g.setColour ((on ? palette::text : palette::faint).withAlpha (0.3f + 0.5f * level));
        const WaveKey key { l.sample, l.start, l.end };
        // The wave image is white and is drawn as a mask in the current colour. Level and on/off
        // changes therefore need no new picture; only sample, start, end or size do.
        g.drawImageAt (waveCache.get (key, stripWidth, stripHeight, [&] (juce::Graphics& wg) { paintWave (wg, stripWidth, stripHeight); }),
                       (int) x0, 0, true);

        const double region = (double) l.end - (double) l.start;
        g.setColour (palette::text.withAlpha (0.35f));
        // Only cuts strictly inside the region are drawn, at (s − start) / region of the strip
        // width.
        for (const auto s : l.slices)
            if (s > l.start && s < l.end)
                g.drawVerticalLine ((int) x0 + (int) ((s - l.start) / region * stripWidth), 2.0f, (float) stripHeight - 2.0f);

        const float playhead = processor().engine.playhead[(size_t) index].load (std::memory_order_relaxed);
        // A negative playhead means nothing is playing. Otherwise 0..1 maps across the strip.
        if (playhead >= 0.0f)
        {
            g.setColour (palette::text);
            g.drawVerticalLine ((int) x0 + (int) ((float) (stripWidth - 1) * playhead), 0.0f, (float) stripHeight);
        }
    }
    else if (l.source == pliven::sourceTrack)
    {
        g.setColour (palette::dim);
        g.setFont (uiFont (12.5f, false));
        g.drawText ("re-plays the track's own hits", 206, 0, std::max (stripWidth - 16, 0), stripHeight, juce::Justification::centredLeft);
    }
}

void LayerRow::paintWave (juce::Graphics& g, int stripWidth, int stripHeight) const
{
    const auto& l = layer();
    const auto& sample = *l.sample;
    // Uses the shorter of the two overview arrays so neither is read past its end.
    const int points = (int) std::min (sample.overviewMax.size(), sample.overviewMin.size());
    const float cy = (float) (stripHeight / 2);
    const float amplitude = 0.46f * (float) stripHeight;
    // The wave is normalised to the sample's peak; the 0.05 floor caps the gain at 20 for
    // near-silent samples.
    const float gain = 1.0f / std::max (sample.peak, 0.05f);
    const double region = (double) l.end - (double) l.start;
    juce::RectangleList<float> columns;
    columns.ensureStorageAllocated (stripWidth);
    for (int i = 0; points > 0 && i < stripWidth; ++i)
    {
        // Frame at the middle of column i. With 48000 frames and 1000 points, frame 24000 reads
        // point 500; the index is clamped to the last point.
        const double f = l.start + region * (i + 0.5) / stripWidth;
        const int k = std::clamp ((int) (f / std::max (sample.frames, 1) * points), 0, points - 1);
        const float top = gain * sample.overviewMax[(size_t) k];
        const float bottom = gain * sample.overviewMin[(size_t) k];
        columns.addWithoutMerging ({ (float) i, cy - top * amplitude, 1.0f, std::max ((top - bottom) * amplitude, 1.0f) });
    }
    g.setColour (juce::Colours::white);
    g.fillRectList (columns);
}

void LayerRow::paintFiredMarkers (juce::Graphics& g)
{
    const PassWindow window (view->pattern, view->playBeat);
    const float stripWidth = (float) std::max (getWidth() - (int) StepGrid::left, 0);
    g.setColour (palette::accent);
    // Only this layer's own layer and gap hits are marked.
    g.fillPath (passMarkers (view->hits, window, StepGrid::left, stripWidth, 0.0f, 6.0f, [this] (const pliven::HitEvent& hit)
    {
        return (hit.kind == pliven::hitLayer || hit.kind == pliven::hitGap) && hit.lane == index;
    }));
}

void LayerRow::paintGrid (juce::Graphics& g, bool patternLit, bool on)
{
    const StepGrid grid (getWidth(), getHeight(), view->pattern.length);
    const int areaWidth = std::max (getWidth() - (int) StepGrid::left, 0), areaHeight = (int) grid.height;
    // The grid picture is keyed on the steps, the pattern and whether the bars use the lit colour.
    const StepsKey key { layer().steps, view->pattern, patternLit && on };
    const auto& plain = gridCache.get (key, areaWidth, areaHeight, [&] (juce::Graphics& cg) { paintGridImage (cg, grid, key.lit, false); });
    g.drawImageAt (plain, (int) StepGrid::left, (int) StepGrid::top);

    // The current step: its columns copied from a second picture in which every cell is lit
    // under its step, as if the highlight had been painted between the cells and the steps.
    const int stepsPerBar = std::max (view->pattern.stepsPerBar, 1);
    const PassWindow window (view->pattern, view->playBeat);
    // Beats into the pass divided by the step length of 4 / stepsPerBar beats. At 16 steps per bar
    // a step is 0.25 beat, so 3.6 beats in is step 14. It is −1 while stopped.
    const int current = view->playing ? (int) std::floor ((view->playBeat - window.start) / (4.0 / stepsPerBar)) : -1;
    if (current >= 0 && current < grid.length)
    {
        const auto& lit = litGridCache.get (key, areaWidth, areaHeight, [&] (juce::Graphics& cg) { paintGridImage (cg, grid, key.lit, true); });
        const auto cell = grid.stepBounds (current).translated (-StepGrid::left, -StepGrid::top);
        // Whole-pixel columns of the current cell, clipped to the picture width.
        const int x0 = (int) std::floor (cell.getX()), x1 = std::min ((int) std::ceil (cell.getRight()), areaWidth);
        g.drawImage (lit, (int) StepGrid::left + x0, (int) StepGrid::top, x1 - x0, areaHeight, x0, 0, x1 - x0, areaHeight);
    }
}

void LayerRow::paintGridImage (juce::Graphics& g, const StepGrid& grid, bool lit, bool everyCellCurrent) const
{
    // The rows lie on the window's background, so the picture is opaque and is copied, not blended.
    g.fillAll (palette::bg);
    // Grid coordinates include the grid's left and top offsets, so the origin is shifted to land
    // the first cell at the image's corner.
    g.setOrigin ({ -(int) StepGrid::left, -(int) StepGrid::top });
    // Four beats per bar: at 16 steps per bar, every fourth cell gets the brighter beat colour.
    const int stepsPerBeat = std::max (view->pattern.stepsPerBar / 4, 1);
    const int stepsPerBar = std::max (view->pattern.stepsPerBar, 1);

    // Cells of one colour are one path, so the renderer fills them in one pass.
    juce::Path beatCells, otherCells, allCells;
    juce::RectangleList<float> barLines;
    for (int i = 0; i < grid.length; ++i)
    {
        const auto cell = grid.stepBounds (i);
        (i % stepsPerBeat == 0 ? beatCells : otherCells).addRoundedRectangle (cellInside (cell), 3.0f);
        allCells.addRoundedRectangle (cellInside (cell), 3.0f);
        // A bar line goes before each bar except the first.
        if (i % stepsPerBar == 0 && i > 0)
            barLines.addWithoutMerging ({ cell.getX() - 0.5f, cell.getY(), 1.0f, cell.getHeight() });
    }
    g.setColour (palette::cell.brighter (0.07f));
    g.fillPath (beatCells);
    g.setColour (palette::cell);
    g.fillPath (otherCells);
    g.setColour (palette::line.brighter (0.4f));
    g.fillRectList (barLines);
    // The highlight goes over the cells and bar lines but under the steps, so steps stay on top in
    // the lit picture.
    if (everyCellCurrent)
    {
        g.setColour (palette::text.withAlpha (0.1f));
        g.fillPath (allCells);
    }
    paintStepBars (g, grid, lit);
}

void LayerRow::paintStepBars (juce::Graphics& g, const StepGrid& grid, bool lit) const
{
    // Steps past the pattern's length stay stored for a longer pattern later, but are not drawn.
    const auto base = lit ? palette::accent : palette::faint.brighter (0.2f);
    g.setFont (uiFont (11.5f, true));
    juce::Path caps;
    for (int i = 0; i < grid.length; ++i)
    {
        const auto& step = layer().steps[(size_t) i];
        if (step.on == 0)
            continue;
        // A step of length 0 counts as 1. Its span is clipped at the grid's last cell.
        const int n = std::max<int> (step.length, 1);
        const auto span = grid.stepBounds (i).getUnion (grid.stepBounds (std::min (i + n, grid.length) - 1));
        const float x = span.getX() + 1.0f, y = span.getY();
        const float b = std::max (span.getWidth() - 2.0f, 0.0f), c = std::max (span.getHeight(), 0.0f);
        // Bar height runs from 30 % to 100 % of the cell by velocity: velocity 0.5 fills 65 %.
        const float top = y + c - (0.3f + 0.7f * step.velocity) * c;
        const float v = std::max (y + c - top, 0.0f);

        g.setColour (base.withAlpha (0.3f + 0.6f * step.velocity));
        g.fillRoundedRectangle (x, top, b, v, 3.0f);
        caps.addRoundedRectangle (x, top, b, 2.5f, 1.2f);

        // A ratchet of n splits the bar into n parts with n − 1 lines.
        if (step.ratchet > 1)
        {
            g.setColour (palette::bg.withAlpha (0.9f));
            for (int j = 1; j < step.ratchet; ++j)
                g.drawVerticalLine ((int) (x + (float) j * b / step.ratchet), top + 3.0f, top + v);
        }
        if (step.length > 1)
        {
            g.setColour (palette::text.withAlpha (0.55f));
            g.fillRect (x + b - 3.0f, top + 5.0f, 1.5f, std::max (v - 8.0f, 2.0f));
        }
        // The pitch label is drawn only when it is non-zero and the bar is wider than 15 px.
        if (step.pitch != 0 && b > 15.0f)
        {
            g.setColour (palette::text);
            g.drawText (signedText (step.pitch), juce::roundToInt (x), juce::roundToInt (y) + (int) c - 14, juce::roundToInt (b), 14,
                        juce::Justification::centred);
        }
    }
    g.setColour (base.brighter (0.5f));
    g.fillPath (caps);
}

//==============================================================================
void LayerRow::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so a drag does nothing unless the grid press below sets a mode.
    dragMode = none;
    if (view->onSelect)
        view->onSelect (index);

    const auto p = e.getPosition();
    if (p.x < std::min (getWidth(), headerWidth))
        clickHeader (p);
    else if (StepGrid (getWidth(), getHeight(), view->pattern.length).contains (p))
        pressGrid (e);
}

void LayerRow::clickHeader (juce::Point<int> p)
{
    const Trigger trigger (param ("trig"));
    const auto toggle = [this] (const char* suffix) { processor().setParamValue (paramId (suffix), param (suffix) > 0.5f ? 0.0f : 1.0f); };

    // Hit areas match paintHeader: the dot at top left, the name box from x 40, the chips between
    // y 29 and 47, and the hint line from y 48.
    if (p.x < 22 && p.y < 26)
        toggle ("on");
    else if (p.x >= 40 && p.y < 26)
        sourceMenu();
    else if (p.y >= 29 && p.y < 47 && p.x >= 8 && p.x < 64)
        setTrigger (! trigger.rhythm, trigger.pattern, trigger.t == 4);
    else if (p.y >= 29 && p.y < 47 && p.x >= 68 && p.x < 124)
        toggle ("notes");
    else if (p.y >= 29 && p.y < 47 && p.x >= 128 && p.x < 184)
        setTrigger (trigger.rhythm, ! trigger.pattern, trigger.t == 4);
    else if (p.y >= 48 && trigger.rhythm && trigger.pattern)
        processor().setParamValue (paramId ("trig"), trigger.t == 3 ? 4.0f : 3.0f);
    repaint();
}

void LayerRow::pressGrid (const juce::MouseEvent& e)
{
    const StepGrid grid (getWidth(), getHeight(), view->pattern.length);
    const int cell = grid.stepAt ((float) e.x);
    // s is negative when no drawn step lies at the cell.
    const int s = drawnStepAt (layer().steps, cell);
    // The edit opens before any change, and every branch below leaves editOpen true. mouseUp
    // therefore closes it, even for a right-click on an empty cell.
    processor().beginEdit();
    editOpen = true;

    if (e.mods.isRightButtonDown())
    {
        dragMode = eraseSteps;
        if (s >= 0)
            edit ([s] (PlivenProcessor::Layer& l) { l.steps[(size_t) s] = {}; });
        return;
    }

    if (s < 0)
    {
        dragMode = paintSteps;
        edit ([cell] (PlivenProcessor::Layer& l) { l.steps[(size_t) cell] = patternGestures::onStep(); });
        // Trigger modes 0 and 1 do not play the drawn pattern, so drawing a step switches to mode
        // 2 and says so. The layer is also switched on.
        const int t = (int) param ("trig");
        if (t == 0 || t == 1)
        {
            processor().setParamValue (paramId ("trig"), 2.0f);
            processor().setStatus ("Layer " + juce::String (index + 1)
                                   + " now plays its drawn pattern. RHYTHM brings the guide back (pattern only on its hits).");
        }
        if (param ("on") < 0.5f)
            processor().setParamValue (paramId ("on"), 1.0f);
        return;
    }

    const auto& step = layer().steps[(size_t) s];
    // The start values are kept so each drag event applies the total offset to them instead of
    // adding up.
    dragStep = s;
    dragVelocity = step.velocity;
    dragPitch = step.pitch;
    // Alt or ctrl cycles the ratchet once and leaves dragMode at none, so dragging after it
    // changes nothing.
    if (e.mods.isAltDown() || e.mods.isCtrlDown())
    {
        edit ([s] (PlivenProcessor::Layer& l) { patternGestures::cycleRatchet (l.steps[(size_t) s]); });
        return;
    }
    // The last cell the step covers; a press within 6 px of that cell's right edge drags the
    // length.
    const int last = std::min (s + std::max<int> (step.length, 1), grid.length) - 1;
    if (e.mods.isShiftDown())
        dragMode = stepPitch;
    else
        dragMode = (float) e.x > grid.stepBounds (last).getRight() - 6.0f ? stepLength : stepVelocity;
}

void LayerRow::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == none)
        return;

    const StepGrid grid (getWidth(), getHeight(), view->pattern.length);
    // Distance from the press, not from the last event; it pairs with the start values stored in
    // pressGrid.
    const int dy = e.getDistanceFromDragStartY();
    const int step = dragStep;
    switch (dragMode)
    {
        case stepVelocity:
            edit ([step, dy, from = dragVelocity] (PlivenProcessor::Layer& l) { patternGestures::dragVelocity (l.steps[(size_t) step], from, dy); });
            break;
        case stepPitch:
            edit ([step, dy, from = dragPitch] (PlivenProcessor::Layer& l) { patternGestures::dragPitch (l.steps[(size_t) step], from, dy); });
            break;
        case stepLength:
            edit ([step, cell = grid.stepAt ((float) e.x)] (PlivenProcessor::Layer& l) { patternGestures::dragLength (l.steps, step, cell); });
            break;
        case paintSteps:
        {
            // Painting fills only empty cells, so sweeping over existing steps leaves them as they
            // are.
            const int cell = grid.stepAt ((float) e.x);
            if (drawnStepAt (layer().steps, cell) < 0)
                edit ([cell] (PlivenProcessor::Layer& l) { l.steps[(size_t) cell] = patternGestures::onStep(); });
            break;
        }
        case eraseSteps:
        {
            const int s = drawnStepAt (layer().steps, grid.stepAt ((float) e.x));
            if (s >= 0)
                edit ([s] (PlivenProcessor::Layer& l) { l.steps[(size_t) s] = {}; });
            break;
        }
        default:
            break;
    }
}

void LayerRow::mouseUp (const juce::MouseEvent&)
{
    // The flag makes sure the edit closes once, whether here or in the destructor.
    if (editOpen)
    {
        editOpen = false;
        processor().endEdit ("Pattern", false);
    }
    dragMode = none;
}

void LayerRow::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const StepGrid grid (getWidth(), getHeight(), view->pattern.length);
    auto cursor = juce::MouseCursor::NormalCursor;
    if (p.x < std::min (getWidth(), headerWidth))
        cursor = juce::MouseCursor::PointingHandCursor;
    else if (grid.contains (p))
    {
        const int s = drawnStepAt (layer().steps, grid.stepAt ((float) p.x));
        if (s < 0)
            cursor = juce::MouseCursor::PointingHandCursor;
        else
        {
            // Uses the same 6 px rule as pressGrid, so the cursor shows which drag a press would
            // start.
            const int last = std::min (s + std::max<int> (layer().steps[(size_t) s].length, 1), grid.length) - 1;
            cursor = (float) p.x > grid.stepBounds (last).getRight() - 6.0f ? juce::MouseCursor::LeftRightResizeCursor
                                                                             : juce::MouseCursor::UpDownResizeCursor;
        }
    }
    setMouseCursor (cursor);
}

//==============================================================================
juce::PopupMenu LayerRow::sourceMenuItems() const
{
    juce::PopupMenu builtins;
    const auto& sounds = pliven::builtinSounds();
    const char* category = nullptr;
    for (size_t k = 0; k < sounds.size(); ++k)
    {
        // A header is added whenever the category changes, so sounds of one category must be
        // adjacent or their header repeats.
        if (category == nullptr || juce::String (category) != sounds[k].category)
        {
            category = sounds[k].category;
            builtins.addSectionHeader (category);
        }
        // Ticks the sound the layer currently uses.
        builtins.addItem (firstBuiltinItem + (int) k, sounds[k].name, true, layer().builtin == (int) k);
    }

    juce::PopupMenu menu;
    menu.addItem (loadFileItem, "Load audio file...");
    menu.addSubMenu ("Built-in sounds", builtins);
    // Only the audio build offers the track itself as a source.
    if (! processor().isInstrument)
        menu.addItem (trackItem, "The track itself (layer its own hits)", true, layer().source == pliven::sourceTrack);
    menu.addSeparator();
    menu.addItem (clearPatternItem, "Clear this layer's pattern");
    // Disabled while the layer has no source.
    menu.addItem (removeSampleItem, "Remove the sample", layer().source != pliven::sourceEmpty);
    return menu;
}

void LayerRow::sourceMenu()
{
    // The menu answers later, so the row is reached through a SafePointer and the choice is
    // dropped if the row is gone.
    showMenuInLook (sourceMenuItems(), *this,
                    juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (nameBox)),
                    [safe = juce::Component::SafePointer<LayerRow> (this)] (int id)
                    {
                        if (safe != nullptr)
                            safe->chooseSource (id);
                    });
}

void LayerRow::chooseSource (int itemId)
{
    // Any other id, including a dismissed menu, returns without refreshing.
    auto& p = processor();
    if (itemId == loadFileItem)
        chooseSourceFile();
    else if (itemId == trackItem)
        p.setSelf (index);
    else if (itemId == clearPatternItem)
        p.editLayer (index, [] (PlivenProcessor::Layer& l) { l.steps = {}; }, true);
    else if (itemId == removeSampleItem)
        p.clearSlot (index);
    else if (itemId >= firstBuiltinItem && itemId < firstBuiltinItem + pliven::numBuiltinSounds)
        p.loadBuiltin (index, itemId - firstBuiltinItem);
    else
        return;
    // Each handled choice refreshes the view's copy so the row repaints with the new source.
    view->layers[(size_t) index] = p.copyLayer (index);
    repaint();
}

void LayerRow::chooseSourceFile()
{
    // The chooser is held in a member so it outlives this call while the dialog stays open.
    chooser = std::make_unique<juce::FileChooser> ("Sample for layer " + juce::String (index + 1), juce::File(), pliven::audioFileWildcard(), true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = juce::Component::SafePointer<LayerRow> (this)] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              // Loads only if the row still exists and the result is an existing
                              // file; a cancelled dialog does nothing.
                              if (safe != nullptr && file.existsAsFile())
                                  safe->processor().loadFile (safe->index, file);
                          });
}
