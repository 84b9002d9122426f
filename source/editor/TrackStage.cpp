/*
 * Paints the ROLL or FILL page, chosen by stage, and turns clicks on the FILL PROGRAM strip into
 * fill-program edits. areas() lays out the track, lane, caption and strip rectangles, and both
 * painting and hit-testing use them, so they stay in step. Each paint reads View's play position
 * and hits, the processor's parameters and the engine's peak rings, and keeps no state of its own.
 * A click runs mouseDown, then programSegmentAt, then an async menu, and finally chooseFillEntry,
 * which writes the chosen catalogue entry through the processor's editPattern.
 */
#include "TrackStage.h"

#include "FillCatalogue.h"
#include "FillTables.h"
#include "Palette.h"
#include "PatternMenus.h"
#include "PlivenLook.h"
#include "PlivenProcessor.h"
#include "RollStyles.h"
#include "Typefaces.h"
#include "View.h"

#include <algorithm>
#include <cmath>

namespace
{
// Peak rings hold 48 bins per beat, so beat b maps to bin floor(b * 48), wrapped modulo
// Engine::peakBins.
constexpr int peakBinsPerBeat = 48;
// Parameter choice indexes 0 to 4 select from these.
constexpr int powersOfTwo[] { 1, 2, 4, 8, 16 }; // bars of a FILL cycle, beats of a fill

const char* const rollCaptions[] { "TIGHT: straight 16th ghosts for tech house",
                                   "SWING: swung shuffle ghosts for afro house",
                                   "HYPNOTIC: ghosts with dotted echoes for melodic" };

int powerOfTwoAt (float index)
{
    // A fractional index truncates, so 2.7 picks 4. Out-of-range values clamp to the first or last
    // entry.
    return powersOfTwo[std::clamp ((int) index, 0, 4)];
}

/** The largest peak of the bins a column covers, both ends included. */
float columnPeak (const float* peaks, double fromBeat, double toBeat)
{
    // Both ends are floored and included, so a column narrower than a bin still reads one bin, and
    // neighbouring columns may share one.
    const auto first = (long long) std::floor (fromBeat * peakBinsPerBeat);
    const auto last = (long long) std::floor (toBeat * peakBinsPerBeat);
    float m = 0.0f;
    for (auto bin = first; bin <= last; ++bin)
        m = std::max (m, peaks[((bin % pliven::Engine::peakBins) + pliven::Engine::peakBins) % pliven::Engine::peakBins]);
    return m;
}
} // namespace

TrackStage::TrackStage (View& v) : view (&v) {}

float TrackStage::param (const char* id) const
{
    return view->processor->getParamValue (id);
}

TrackStage::Areas TrackStage::areas() const
{
    Areas a;
    // Margins of 14 and 12 pixels leave W and H. The track takes up to 90 pixels, then a gap of up
    // to 12, and the rest is R. For a 300-pixel-high stage, H is 276, T is 90, the gap is 12 and R
    // is 174, so ROLL gets a 144-pixel lane and a 30-pixel caption.
    const int x0 = 14, y0 = 12;
    const int W = std::max (getWidth() - 28, 0), H = std::max (getHeight() - 24, 0);
    const int T = std::min (H, 90);
    const int gap = std::min (H - T, 12);
    const int R = H - T - gap, y1 = y0 + T + gap;
    a.content = { x0, y0, W, H };
    a.track = { x0, y0, W, T };
    if (stage == 2)
    {
        // On FILL the lane stops 66 pixels short of the content bottom. That leaves room for the
        // 54-pixel PROGRAM strip, which is pinned to the bottom, plus 12 pixels.
        a.lane = { x0, y1, W, std::max (R - 66, 0) };
        const int sh = std::min (H, 54);
        a.strip = { x0, y0 + H - sh, W, sh };
    }
    else
    {
        a.lane = { x0, y1, W, std::max (R - 30, 0) };
        a.caption = { x0, y1 + R - 30, W, 30 };
    }
    return a;
}

//==============================================================================
void TrackStage::drawTrack (juce::Graphics& g, juce::Rectangle<int> area, double s, double n)
{
    const int x = area.getX(), y = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    g.setColour (palette::raised);
    g.fillRoundedRectangle (area.toFloat(), 4.0f);

    auto& engine = view->processor->engine;
    struct Pass { const float* peaks; juce::Colour colour; float scale; };
    // The guide is drawn first, dim and full scale, and the output is drawn over it at 0.85, so
    // where the two match the guide shows as a rim.
    for (const auto& pass : { Pass { engine.guidePeaks, palette::dim.withAlpha (0.35f), 1.0f },
                              Pass { engine.outputPeaks, palette::accent.withAlpha (0.8f), 0.85f } })
    {
        const float amplitude = 0.45f * (float) ah;
        const float cy = (float) (y + ah / 2);
        juce::RectangleList<float> bars; // one pass of the renderer, not one per column
        bars.ensureStorageAllocated (aw);
        for (int j = 0; j < aw; ++j)
        {
            // Column j spans beats s + j*n/aw to s + (j+1)*n/aw. At 400 pixels over 4 beats, each
            // column covers 0.01 beat, about half a bin.
            const double from = j * n / aw + s, to = (j + 1) * n / aw + s;
            // The square root raises quiet peaks. Columns at or below 0.002 get no bar, and every
            // drawn bar is centred on the row and at least 1 pixel tall.
            const float v = std::min (std::sqrt (columnPeak (pass.peaks, from, to)), 1.0f) * pass.scale;
            if (v > 0.002f)
                bars.addWithoutMerging ({ (float) (x + j), cy - v * amplitude, 1.0f, std::max (2.0f * v * amplitude, 1.0f) });
        }
        g.setColour (pass.colour);
        g.fillRectList (bars);
    }

    // One line per beat, with the end included. Beats whose absolute index (truncated s plus i) is
    // a multiple of 4 start a bar and are drawn brighter. Both callers pass s on a bar boundary.
    for (int i = 0; i <= (int) n; ++i)
    {
        const bool barLine = ((long long) s + i) % 4 == 0;
        g.setColour (barLine ? palette::line.brighter (0.3f) : palette::line);
        g.drawVerticalLine (x + (int) (i * aw / n), (float) (y + 4), (float) (y + ah - 4));
    }

    if (! view->playing)
    {
        const juce::String hint ("press play: the track's waveform and hits show here");
        const auto font = uiFont (13.5f);
        fillTextBacking (g, hint, font, area, palette::raised);
        g.setColour (palette::dim);
        g.setFont (font);
        g.drawText (hint, area, juce::Justification::centred, true);
    }

    g.setColour (palette::text);
    // Only guide-kind hits inside the window are marked, as triangles along the top edge.
    for (const auto& hit : view->hits)
        if (hit.kind == pliven::hitGuide && hit.beat >= s && hit.beat < s + n)
            drawTriangle (g, (float) ((hit.beat - s) / n * aw + x), (float) (y + 1), 7.0f, true);

    // The playhead is drawn only while playing and only when the position falls inside the window,
    // ends included.
    if (view->playing && view->playBeat >= s && view->playBeat <= s + n)
        g.drawVerticalLine ((int) ((view->playBeat - s) / n * aw) + x, (float) y, (float) (y + ah));
}

void TrackStage::paint (juce::Graphics& g)
{
    g.setColour (palette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    const auto a = areas();
    if (stage == 2)
        paintFill (g, a);
    else
        paintRoll (g, a);
}

void TrackStage::paintRoll (juce::Graphics& g, const Areas& a)
{
    const double position = view->playBeat;
    // The window is the 4-beat bar holding the position: playBeat 9.5 gives B = 8.
    const double B = std::floor (position / 4.0) * 4.0;
    drawTrack (g, a.track, B, 4.0);

    const int style = (int) param ("rollStyle");
    const float amount = param ("roll");
    const float sw = (float) a.lane.getWidth() / 16.0f;
    // The sixteenth under the playhead: (9.5 - 8) * 4 floors to 6. When stopped it is -1, so no
    // cell is highlighted.
    const int current = view->playing ? (int) std::floor ((position - B) * 4.0) : -1;
    const float laneHeight = (float) a.lane.getHeight();

    for (int i = 0; i < 16; ++i)
    {
        const float e = pliven::rollGhostLevel (style, i);
        const juce::Rectangle<float> cell ((float) a.lane.getX() + (float) i * sw + 3.0f, (float) a.lane.getY(),
                                           std::max (sw - 6.0f, 0.0f), laneHeight);
        g.setColour (i % 4 == 0 ? palette::cell.brighter (0.07f) : palette::cell);
        g.fillRoundedRectangle (cell, 3.0f);

        // A ghost lights when its level reaches 1 - ROLL. ROLL 0.3 lights steps whose level is at
        // least 0.7, and a zero level never lights.
        const bool lit = e > 0.0f && e >= 1.0f - amount;
        // A cell flashes fully when a gap hit landed in this bar on this sixteenth less than half
        // a beat ago.
        const bool fired = std::any_of (view->hits.begin(), view->hits.end(), [&] (const pliven::HitEvent& hit) {
            return hit.kind == pliven::hitGap && hit.beat >= B && hit.beat < B + 4.0
                && (int) std::floor ((hit.beat - B) * 4.0) == i && position - hit.beat < 0.5;
        });
        g.setColour (lit ? palette::accent.withAlpha (fired ? 1.0f : 0.55f) : palette::faint.withAlpha (0.5f));
        // The level bar grows from the cell bottom and keeps at least 4% of the lane height, so
        // zero-level steps still show a stub.
        g.fillRoundedRectangle (cell.withTop (cell.getBottom() - std::max (e, 0.04f) * laneHeight), 3.0f);

        if (i == current)
        {
            g.setColour (palette::text.withAlpha (0.1f));
            g.fillRoundedRectangle (cell, 3.0f);
        }
        if (i % 4 == 0)
        {
            g.setColour (palette::dim);
            g.setFont (uiFont (12.5f, true));
            // Beat numbers 1 to 4 sit on the first sixteenth of each beat.
            g.drawText (juce::String (i / 4 + 1), cell.withHeight (std::min (laneHeight, 16.0f)),
                        juce::Justification::centred, true);
        }
    }

    g.setColour (palette::dim);
    g.setFont (uiFont (14.0f));
    const auto dot = juce::String ("  ") + juce::String::charToString (0x00b7) + "  ";
    // The caption clamps the style to 0 to 2, so an out-of-range style reuses the nearest caption.
    g.drawText (rollCaptions[std::clamp (style, 0, 2)] + dot + "lit = active at this ROLL amount" + dot
                    + "ghosts are made of the track's own hits and only fill empty steps",
                a.caption, juce::Justification::centred, true);
}

void TrackStage::paintFill (juce::Graphics& g, const Areas& a)
{
    const double position = view->playBeat;
    // The cycle is a power-of-two count of bars, given in beats, and the fill length is capped at
    // the cycle. For example, fillCycle 2 gives 4 bars or 16 beats, and fillLength 3 gives 8
    // beats.
    const double C = powerOfTwoAt (param ("fillCycle")) * 4.0;
    const double L = std::min ((double) powerOfTwoAt (param ("fillLength")), C);
    // k counts whole cycles played, so the track and lane show the cycle holding the position.
    const double k = std::floor (position / C);
    drawTrack (g, a.track, k * C, C);

    const auto& lane = a.lane;
    const float W = (float) lane.getWidth(), x0 = (float) lane.getX(), y1 = (float) lane.getY();
    const float laneHeight = (float) lane.getHeight();
    const int bars = (int) C / 4;
    const float bw = W / (float) bars;
    for (int i = 0; i < bars; ++i)
    {
        const juce::Rectangle<float> bar (x0 + (float) i * bw + 2.0f, y1, std::max (bw - 4.0f, 0.0f), laneHeight);
        g.setColour (palette::cell);
        g.fillRoundedRectangle (bar, 4.0f);
        g.setColour (palette::dim);
        g.setFont (uiFont (12.5f, true));
        g.drawText ("BAR " + juce::String (i + 1), bar.withHeight (std::min (laneHeight, 18.0f)),
                    juce::Justification::centred, true);
    }

    const auto& fill = view->fill;
    // At least one segment, so the box width and PROGRAM step below never divide by zero.
    const int D = std::clamp (fill.count, 1, pliven::maxFillSegments);
    const float boxHeight = std::max (laneHeight - 24.0f, 0.0f);
    if (param ("fillAll") > 0.5f)
    {
        const int beats = (int) C;
        const float bb = W / (float) beats;
        const int seed = (int) param ("seed");
        const float amount = param ("fillAmount");
        for (int b = 0; b < beats; ++b)
        {
            // In whole-loop mode each beat of the cycle varies when FILL amount exceeds that
            // beat's chance for this seed and cycle index.
            const bool varies = amount > pliven::wholeLoopChance (seed, (int64_t) k, b);
            g.setColour (varies ? palette::accent.withAlpha (0.5f) : palette::faint.withAlpha (0.25f));
            g.fillRoundedRectangle (x0 + (float) b * bb + 1.5f, y1 + 20.0f, std::max (bb - 3.0f, 0.0f), boxHeight, 3.0f);
        }
    }
    else
    {
        // Otherwise the fill occupies the last L beats of the cycle: with C = 16 and L = 4 it
        // starts three quarters across and is split into D equal boxes.
        const float fx = (float) ((C - L) / C) * W + x0;
        const float sw = (float) (L / C) * W / (float) D;
        for (int m = 0; m < D; ++m)
        {
            const auto& segment = fill.segments[(size_t) m];
            const juce::Rectangle<float> box ((float) m * sw + fx + 1.0f, y1 + 20.0f, std::max (sw - 2.0f, 0.0f), boxHeight);
            // Segments whose op is not fillDry are highlighted.
            g.setColour (segment.op != pliven::fillDry ? palette::accent.withAlpha (0.45f) : palette::faint.withAlpha (0.4f));
            g.fillRoundedRectangle (box, 3.0f);

            const auto inner = box.toNearestInt();
            g.setColour (palette::text);
            // Boxes wider than 70 pixels get the larger font.
            g.setFont (uiFont (sw > 70.0f ? 13.0f : 11.0f, true));
            g.drawFittedText (pliven::fillOpName (segment.op),
                              { inner.getX() + 2, inner.getY() + 2, std::max (inner.getWidth() - 4, 0),
                                std::max (inner.getHeight() - 4, 0) },
                              juce::Justification::centred, 3);
        }
    }

    if (view->playing)
    {
        g.setColour (palette::text);
        g.drawVerticalLine ((int) ((position - k * C) / C * W + x0), y1, y1 + laneHeight);
    }

    // Passing the same clamped D keeps the PROGRAM steps aligned with the fill boxes above.
    paintProgram (g, a, D);
}

void TrackStage::paintProgram (juce::Graphics& g, const Areas& a, int segments)
{
    const auto& strip = a.strip;
    // The label takes 74 pixels, or the whole strip if narrower, and the steps share what is left.
    // programSegmentAt repeats this geometry, so the two must change together.
    const int label = std::min (strip.getWidth(), 74);
    g.setColour (palette::dim);
    g.setFont (uiFont (13.0f, true));
    g.drawText ("PROGRAM", strip.withWidth (label), juce::Justification::centredLeft, true);

    const float px = (float) (strip.getX() + label), pw = (float) (strip.getWidth() - label);
    const float step = pw / (float) segments;
    const float sh = (float) strip.getHeight(), sy = (float) strip.getY();
    g.setFont (juce::Font (uiTypeface (0)).withHeight (13.0f));
    for (int m = 0; m < segments; ++m)
    {
        const juce::Rectangle<float> box (px + (float) m * step + 2.0f, sy + 8.0f, std::max (step - 4.0f, 0.0f),
                                          std::max (sh - 16.0f, 0.0f));
        g.setColour (palette::bg);
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (palette::line);
        g.drawRoundedRectangle (box, 4.0f, 1.0f);
        g.setColour (palette::text);
        const auto inner = box.toNearestInt();
        g.drawFittedText (fillStepName (view->fill.segments[(size_t) m]),
                          { inner.getX() + 6, inner.getY(), std::max (inner.getWidth() - 12, 0), inner.getHeight() },
                          juce::Justification::centred, 2);
    }
}

//==============================================================================
int TrackStage::programSegmentAt (juce::Point<int> point) const
{
    // Only the FILL page has a PROGRAM strip.
    if (stage != 2)
        return -1;
    const auto a = areas();
    const int label = std::min (a.strip.getWidth(), 74);
    const int px = a.strip.getX() + label, pw = a.strip.getWidth() - label;
    // The vertical test runs to the content bottom, which is also the strip's bottom.
    if (point.x < px || point.x >= px + pw || point.y < a.strip.getY() || point.y >= a.content.getBottom())
        return -1;
    const int D = std::clamp (view->fill.count, 1, pliven::maxFillSegments);
    // The offset is divided by the step width and clamped: a 400-pixel area with 4 segments gives
    // 100 pixels each, so x offset 250 is segment 2.
    return std::clamp ((int) ((float) (point.x - px) / ((float) pw / (float) D)), 0, D - 1);
}

void TrackStage::mouseDown (const juce::MouseEvent& e)
{
    const int segment = programSegmentAt (e.getPosition());
    if (segment < 0)
        return;
    // The menu returns asynchronously, and the SafePointer drops the result if this component is
    // deleted first.
    showMenuInLook (patternmenus::fillProgramItems (view->fill, segment), *this,
                    juce::PopupMenu::Options().withTargetScreenArea ({ e.getScreenX(), e.getScreenY(), 1, 1 }),
                    [safe = juce::Component::SafePointer<TrackStage> (this), segment] (int id) {
                        if (safe != nullptr)
                            safe->chooseFillEntry (segment, id);
                    });
}

void TrackStage::chooseFillEntry (int segment, int itemId)
{
    const auto& catalogue = fillCatalogue();
    // Item ids are the catalogue index plus one. 0, which a dismissed menu returns, and anything
    // else out of range change nothing.
    if (itemId < 1 || itemId > (int) catalogue.size() || segment < 0 || segment >= pliven::maxFillSegments)
        return;
    const auto& choice = catalogue[(size_t) itemId - 1];
    view->processor->editPattern ([segment, choice] (pliven::Pattern&, auto&, pliven::FillProgram& fill) {
        fill.segments[(size_t) segment] = { choice.op, choice.a, choice.b };
    }, true);
}
