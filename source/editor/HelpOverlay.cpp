/*
 * Builds and paints the help page. helpSections returns the seven heading and body pairs, picking
 * instrument or audio wording for the first and last. paint lays them out as rows under a title
 * and above a footer, each row up to 74 px tall, so the last rows shrink when the component is
 * short. Any mouse press hides the overlay.
 */
#include "HelpOverlay.h"

#include "Palette.h"
#include "Typefaces.h"

std::array<HelpSection, 7> helpSections (bool instrument)
{
    // The first section's opening sentence names the track type the build sits on.
    const juce::String guide = instrument
        ? "Put PLIVEN Instrument on a MIDI track. The GUIDE is the MIDI you play / the clip on that track."
        : "Put PLIVEN on an audio track. The GUIDE is that track: PLIVEN hears its hits (kick / snare / hat) and its notes.";
    const juce::String presets = "Presets set how the layers behave; a sample you dropped is never replaced by a preset.";
    // The seventh section is PRESETS alone in the instrument build. The audio build uses TRACK /
    // ROLL / FILL and appends the same presets sentence after a line break.
    return { {
        { "1  GUIDE", guide + "\nOr drop a MIDI / audio clip on the GUIDE strip to follow that instead. No routing needed." },
        { "2  DROP A SAMPLE", "Drag any audio onto a layer: a vocal, a loop, a one-shot. PLIVEN finds its tempo, key, "
                              "notes and hits and locks it onto the guide at once." },
        { "3  MATCH", "RHYTHM = it only sounds when the guide plays (gate / chop / hit).   NOTES = it plays the guide's "
                      "notes.   Both lit = both.   None = it just runs in time." },
        { "4  PATTERN", "Draw a rhythm in the layer's row (or pick one from RHYTHMS). Click adds, right-click removes, "
                        "drag up/down = velocity, right edge = length,\nshift-drag = note, alt-click = ratchet. With "
                        "RHYTHM also lit, the pattern only plays on the guide's hits, or only in its gaps." },
        { "5  SLICES", "Bottom panel: the sample is cut at its transients (SLICES menu: grid, more, fewer). Click the "
                       "waveform to add a cut, drag it, right-click removes.\nPLAY = CHOP plays one slice per note. "
                       "Drag the two corner marks to trim the sample." },
        { "WARP", "REPITCH like a sampler.  BEATS keeps drum loops punchy at any tempo.  TONES keeps a voice natural "
                  "while it follows notes.  COMPLEX for chords and full loops.  SLICE cuts a melodic loop like scissors "
                  "and plays pre-transposed copies: no smearing.  AUTO picks." },
        instrument ? HelpSection { "PRESETS", presets }
                   : HelpSection { "TRACK / ROLL / FILL", "A layer can also be THE TRACK ITSELF (octaves of its own hits, no "
                                                      "sample needed). ROLL adds ghost hits, FILL plays end-of-loop "
                                                      "fills.\n" + presets },
    } };
}

void HelpOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (palette::bg.withAlpha (0.97f));

    // Leaves a 60 px margin on each side.
    const int innerWidth = juce::jmax (0, w - 120);
    // The title is at most 40 px tall and fits inside the height less 30 px top and bottom.
    const int titleHeight = juce::jmin (juce::jmax (0, h - 60), 40);
    g.setColour (palette::text);
    g.setFont (titleFont (18.0f));
    g.drawText ("HOW PLIVEN WORKS", 60, 30, innerWidth, titleHeight, juce::Justification::centredLeft, true);

    // The sections share what height is left, in order. With h = 500: the title takes 40 and
    // leaves 400, five sections take 74 each (370), the sixth gets 30 and the seventh 0.
    int remaining = juce::jmax (0, h - 60) - titleHeight;
    int y = 30 + titleHeight;
    // The heading column is up to 190 px wide, and the body takes the rest of the inner width.
    const int headingWidth = juce::jmin (innerWidth, 190);
    const int bodyWidth = innerWidth - headingWidth;
    for (const auto& section : helpSections (instrument))
    {
        const int height = juce::jmin (remaining, 74);
        g.setColour (palette::accent);
        g.setFont (uiFont (16.0f, true));
        g.drawText (section.heading, 60, y, headingWidth, height, juce::Justification::topLeft, true);

        g.setColour (palette::text.withAlpha (0.88f));
        g.setFont (uiFont (15.5f));
        // Each body fits into at most three lines, and its "\n" forces a break.
        g.drawFittedText (section.body, 60 + headingWidth, y, bodyWidth, height, juce::Justification::topLeft, 3, 0.0f);

        remaining -= height;
        y += height;
    }

    // The footer takes the bottom 30 px, or the whole height if that is smaller.
    const int footerHeight = juce::jmin (h, 30);
    g.setColour (palette::dim);
    g.setFont (uiFont (13.5f));
    g.drawText ("click anywhere to close", 0, h - footerHeight, w, footerHeight, juce::Justification::centred, true);
}

void HelpOverlay::mouseDown (const juce::MouseEvent&)
{
    // The overlay is hidden, not destroyed, so its owner can show it again.
    setVisible (false);
}
