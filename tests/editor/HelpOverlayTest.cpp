// The help overlay: its texts per build, its layout at the window's size and when squeezed, and
// closing on any click.

#include "EditorTestKit.h"
#include "HelpOverlay.h"
#include "Palette.h"

namespace helpoverlaytest
{

using namespace editortest;

TEST (HelpOverlayTest, SectionsPerBuild)
{
    for (bool instrument : { false, true })
    {
        const auto sections = helpSections (instrument);
        EXPECT_EQ (sections[0].heading, "1  GUIDE");
        EXPECT_TRUE (sections[0].body.startsWith (instrument ? "Put PLIVEN Instrument on a MIDI track." : "Put PLIVEN on an audio track."));
        EXPECT_TRUE (sections[0].body.endsWith ("\nOr drop a MIDI / audio clip on the GUIDE strip to follow that instead. No routing needed."));
        EXPECT_EQ (sections[5].heading, "WARP");
        EXPECT_EQ (sections[6].heading, instrument ? "PRESETS" : "TRACK / ROLL / FILL");
        EXPECT_TRUE (sections[6].body.endsWith ("a sample you dropped is never replaced by a preset."));
    }
    EXPECT_TRUE (helpSections (false)[2].body.contains ("(gate / chop / hit).   NOTES")) << "three spaces between sentences";
}

TEST (HelpOverlayTest, HeadingsStandInTheirColumnAndSqueezedSectionsVanish)
{
    HelpOverlay overlay;
    overlay.setBounds (0, 0, 1120, 670);
    auto image = snapshot (overlay);
    // The first heading's text starts at (60, 70) in the accent; the body column at x 250.
    bool accentInHeading = false;
    for (int x = 60; x < 120 && ! accentInHeading; ++x)
        for (int y = 72; y < 86 && ! accentInHeading; ++y)
            accentInHeading = near (image.getPixelAt (x, y), palette::bg.overlaidWith (palette::accent), 30);
    EXPECT_TRUE (accentInHeading);

    // At 300 pixels the title and three sections fit; nothing is drawn below the footer band.
    overlay.setBounds (0, 0, 1120, 300);
    image = snapshot (overlay);
    for (int x = 0; x < 1120; x += 7)
        for (int y = 240; y < 270; ++y)
            ASSERT_TRUE (near (image.getPixelAt (x, y), palette::bg.withAlpha (0.97f), 2))
                << "section text at (" << x << ", " << y << ")";
}

TEST (HelpOverlayTest, AnyClickHides)
{
    for (auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                         juce::ModifierKeys::middleButtonModifier })
    {
        HelpOverlay overlay;
        overlay.setBounds (0, 0, 400, 300);
        overlay.setVisible (true);
        overlay.mouseDown (mouseAt (overlay, { 200.0f, 150.0f }, button));
        EXPECT_FALSE (overlay.isVisible());
    }
}

} // namespace helpoverlaytest
