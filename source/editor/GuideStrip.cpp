/*
 * Paints the guide band over one pass of the pattern. paint builds a Lane from the component's
 * size and a PassWindow from the view's pattern and play beat, and every helper maps beats to x
 * through that same window and lane. It then paints in order, each part over the last: beat lines,
 * the loudness envelope (audio build only), the dropped clip's notes repeated across the pass, the
 * guide hits the engine heard, the playhead while playing, a hint when nothing was drawn, and an
 * outline while a drop is aimed at the strip.
 */
#include "GuideStrip.h"

#include "EditorText.h"
#include "Palette.h"
#include "PassWindow.h"
#include "PlivenLook.h"
#include "PlivenProcessor.h"
#include "Typefaces.h"
#include "View.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
// The lane starts right of the title and subtitle, which end at x 184 (74 + 110).
constexpr int laneLeft = 198;
constexpr int laneTop = 6;

struct Lane
{
    float x, y, width, height;
};

void paintBeatLines (juce::Graphics& g, const Lane& lane, const PassWindow& window)
{
    // The 0.001 keeps a span such as 7.9999 from truncating to 7. The loop runs to lines
    // inclusive, so a span of 8 draws nine lines, one on each edge, and every fourth line is
    // brighter.
    const int lines = (int) (window.span + 0.001);
    for (int i = 0; i <= lines; ++i)
    {
        g.setColour (i % 4 == 0 ? palette::line.brighter (0.25f) : palette::line);
        const int x = (int) ((double) i / window.span * lane.width + lane.x);
        g.drawVerticalLine (x, lane.y + 3.0f, lane.y + lane.height - 3.0f);
    }
}

void paintEnvelope (juce::Graphics& g, const Lane& lane, const PassWindow& window, const float* peaks, double songBeat)
{
    g.setColour (palette::dim.withAlpha (0.3f));
    // The centre is snapped to a whole pixel by integer halving: a 45 px lane centres at 22 below
    // its top.
    const float cy = (float) ((int) lane.height / 2) + lane.y;
    // A full value of 1 gives a bar 0.84 of the lane's height, half above and half below the
    // centre.
    const float amplitude = 0.42f * lane.height;
    const int columns = (int) lane.width;
    juce::RectangleList<float> bars; // filled at once: one pass of the renderer, not one per column
    bars.ensureStorageAllocated (columns);
    for (int i = 0; i < columns; ++i)
    {
        const float v = guideEnvelopeAt (peaks, i, columns, window, songBeat);
        // Near-silent columns are skipped, and any column that is drawn is at least 1 px tall.
        if (v > 0.002f)
            bars.addWithoutMerging ({ lane.x + (float) i, cy - v * amplitude, 1.0f, std::max (2.0f * v * amplitude, 1.0f) });
    }
    g.fillRectList (bars);
}

void paintClipNotes (juce::Graphics& g, const Lane& lane, const PassWindow& window, const pliven::GuideClip& clip)
{
    // lo and hi start outside the MIDI range, so the first pitch of 127 or below sets both; higher
    // pitches are left out of the range.
    int lo = 128, hi = -1;
    for (const auto& note : clip.notes)
        if (note.pitch <= 127)
        {
            lo = std::min (lo, note.pitch);
            hi = std::max (hi, note.pitch);
        }
    // With no pitch in range, a 59 to 61 range is used, so notes drawn at 60 sit in the middle.
    if (hi < 0)
    {
        lo = 59;
        hi = 61;
    }
    // The floor lies two below the lowest pitch, and the divisor adds two more. For lo 60 and hi
    // 64: ground 58, divisor 8, so pitch 60 rises 2/8 and pitch 64 rises 6/8 of the lane height
    // less 24.
    const int ground = lo - 2;
    // At least a quarter beat, so a zero or negative clip length cannot stall the loop below.
    const double repeat = std::max (clip.length, 0.25);

    // Notes of one shade are one path: a dense clip repeated over a long pass can put tens of
    // thousands of notes in the lane, and the renderer then fills each shade once.
    std::map<uint8_t, juce::Path> shades;
    // The first copy starts at the last whole multiple of the clip length at or before the window
    // start. Copies follow until one starts past the window's end, and each note of each copy is
    // tested.
    for (double origin = std::floor (window.start / repeat) * repeat; origin < window.start + window.span; origin += repeat)
        for (const auto& note : clip.notes)
        {
            const double s = origin + note.beat;
            // Only notes wholly outside the window are skipped; a note that ends exactly at the
            // window start is kept.
            if (window.start > s + note.duration || s >= window.start + window.span)
                continue;
            // Both ends are clipped to the lane, and a note is drawn at least 3 px wide.
            const float x = std::max (window.xOf (s, lane.x, lane.width), lane.x);
            const float right = std::min (window.xOf (s + note.duration, lane.x, lane.width), lane.x + lane.width);
            const int pitch = note.pitch <= 127 ? note.pitch : 60;
            const float y = (lane.y + lane.height - 8.0f)
                            - (float) (pitch - ground) / (float) (hi - ground + 2) * (lane.height - 24.0f) - 3.0f;
            // Notes are grouped by their 8-bit alpha, which velocity sets: velocity 0 gives 0.3
            // and velocity 1 gives 0.75. Notes of equal alpha share one path.
            const auto shade = palette::accent.withAlpha (0.3f + 0.45f * note.velocity).getAlpha();
            shades[shade].addRoundedRectangle (x, y, std::max (right - x, 3.0f), 6.0f, 2.0f);
        }
    for (const auto& [alpha, path] : shades)
    {
        g.setColour (palette::accent.withAlpha (alpha));
        g.fillPath (path);
    }
}

// Returns how many guide hits lie in the window; paint shows its hint only when this is zero and
// there is no clip.
int paintHeardHits (juce::Graphics& g, const Lane& lane, const PassWindow& window, const std::vector<pliven::HitEvent>& hits)
{
    // Lines, markers and names each go to the renderer at once.
    const auto isGuide = [] (const pliven::HitEvent& hit) { return hit.kind == pliven::hitGuide; };
    juce::RectangleList<float> lines;
    juce::GlyphArrangement names;
    const auto nameFont = uiFont (11.5f, true);
    int drawn = 0;
    for (const auto& hit : hits)
    {
        if (! isGuide (hit) || ! window.contains (hit.beat))
            continue;
        const float x = window.xOf (hit.beat, lane.x, lane.width);
        // Each line is snapped to a whole pixel and runs from 8 px below the lane top to 3 px
        // above its bottom.
        lines.addWithoutMerging ({ (float) (int) x, lane.y + 8.0f, 1.0f, std::max (lane.height - 11.0f, 0.0f) });
        // Only hits with a note get a name. It is cut to 30 px and its baseline is centred in a 12
        // px band at the lane top.
        if (hit.note >= 0)
            names.addCurtailedLineOfText (nameFont, noteName (hit.note), (float) ((int) x + 4), lane.y + 2.0f + nameFont.getAscent()
                                          + (12.0f - nameFont.getHeight()) / 2.0f, 30.0f, false);
        ++drawn;
    }
    g.setColour (palette::text.withAlpha (0.2f));
    g.fillRectList (lines);
    g.setColour (palette::text);
    // Markers use the same guide-only filter as the lines, 7 px tall at the top of the lane.
    g.fillPath (passMarkers (hits, window, lane.x, lane.width, lane.y + 1.0f, 7.0f, isGuide));
    g.setColour (palette::accentLight);
    names.draw (g);
    return drawn;
}
} // namespace

GuideStrip::GuideStrip (View& v) : view (&v)
{
    // The strip takes no mouse events itself or in its children, so presses reach whatever lies
    // under it.
    setInterceptsMouseClicks (false, false);
}

void GuideStrip::paint (juce::Graphics& g)
{
    const auto& processor = *view->processor;
    const int w = getWidth(), h = getHeight();

    g.setColour (palette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (palette::text);
    g.setFont (titleFont (11.0f));
    g.drawText ("GUIDE", juce::Rectangle<int> (12, 8, 80, 14), juce::Justification::centredLeft, true);
    g.setColour (palette::dim);
    g.setFont (uiFont (12.5f, false));
    g.drawText ("what the layers follow", juce::Rectangle<int> (74, 8, 110, 14), juce::Justification::centredLeft, true);

    // The lane runs from x 198 to 6 px short of the right edge, with 6 px above and below. Each
    // size is clamped at zero for tiny windows.
    const Lane lane { (float) laneLeft, (float) laneTop, (float) std::max (std::max (w - laneLeft, 0) - 6, 0),
                      (float) std::max (h - 12, 0) };
    g.setColour (palette::raised);
    g.fillRoundedRectangle (lane.x, lane.y, lane.width, lane.height, 4.0f);

    const double songBeat = view->playBeat;
    const PassWindow window (view->pattern, songBeat);
    paintBeatLines (g, lane, window);
    // Only the audio build draws the track's loudness, read from the engine's guidePeaks.
    if (! processor.isInstrument)
        paintEnvelope (g, lane, window, processor.engine.guidePeaks, songBeat);
    if (! view->clip.notes.empty())
        paintClipNotes (g, lane, window, view->clip);
    const int hitsDrawn = paintHeardHits (g, lane, window, view->hits);

    if (view->playing)
    {
        g.setColour (palette::text);
        g.drawVerticalLine ((int) window.xOf (songBeat, lane.x, lane.width), lane.y, lane.y + lane.height);
    }

    // The hint shows only while the lane is empty of both heard hits and clip notes.
    if (hitsDrawn == 0 && view->clip.notes.empty())
    {
        const juce::String hint = processor.isInstrument
            ? "The layers follow the MIDI notes of this track.   Or drop a MIDI / audio clip here to follow that instead."
            : "The layers follow your track's hits and notes.   Or drop a MIDI / audio clip here to follow that instead.";
        const juce::Rectangle<int> hintArea ((int) lane.x + 12, (int) lane.y, std::max ((int) lane.width - 24, 0), (int) lane.height);
        const auto font = uiFont (14.0f);
        // The hint gets a backing in the lane's colour before it is drawn on top.
        fillTextBacking (g, hint, font, hintArea, palette::raised);
        g.setColour (palette::dim);
        g.setFont (font);
        g.drawFittedText (hint, hintArea, juce::Justification::centred, 1, 0.0f);
    }

    // A dropTarget of -1 marks the guide strip; layer rows compare it with their own index.
    if (view->dropTarget == -1)
    {
        g.setColour (palette::accent);
        g.drawRoundedRectangle (1.0f, 1.0f, (float) std::max (w - 2, 0), (float) std::max (h - 2, 0), 6.0f, 2.0f);
    }
}
