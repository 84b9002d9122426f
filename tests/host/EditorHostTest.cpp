// The plug-in's own editor opened through the VST3 view as a DAW opens it, on the X display,
// and read back from the screen: pixel probes on flat regions of each build and page.

#include "HostRunner.h"
#include "ScopedConfigHome.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace editorhosttest
{

namespace
{
juce::Image openEditor (const char* bundle, juce::StringArray options)
{
    // The config home lives only for this call, so each editor opens with its own settings folder
    // and writes its picture inside it; the image is loaded from there before the folder goes out
    // of scope.
    pliventest::ScopedConfigHome config;
    const auto png = config.folder().getChildFile ("editor.png");
    juce::StringArray arguments { "editor", bundle, "--png", png.getFullPathName() };
    arguments.addArray (options);
    // The extra options go after the PNG path. A failed run is only a non-fatal expectation, so
    // the image may then fail to load and the size and pixel checks after it fail too.
    const auto result = pliventest::runHost (PLIVEN_HOST_TOOL, arguments);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return juce::ImageFileFormat::loadFrom (png);
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::uint32 rgb)
{
    const auto actual = image.getPixelAt (x, y);
    // The expected colour is given as 0xRRGGBB and made opaque by setting the alpha byte.
    const juce::Colour expected (0xff000000 | rgb);
    // Red, green and blue may each differ by up to 3 levels, so slight differences in drawing
    // still pass. Alpha is not compared.
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 3; };
    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << actual.toDisplayString (false)
                                         << ", expected " << expected.toDisplayString (false);
}

// These are the flat colours the probes expect: the header, the window background, a raised tab
// that is not toggled, and a lit tab.
constexpr juce::uint32 header = 0x181b21, window = 0x111318, raised = 0x20242b, toggledTab = 0x242e46;
} // namespace

TEST (EditorHostTest, EffectOpensOnTheLayersPage)
{
    const auto image = openEditor (PLIVEN_EFFECT_BUNDLE, {});
    // The probe points below assume the editor is 1120 by 720 pixels.
    ASSERT_EQ (image.getWidth(), 1120);
    ASSERT_EQ (image.getHeight(), 720);
    EXPECT_TRUE (pixelIs (image, 700, 5, header));
    EXPECT_TRUE (pixelIs (image, 700, 88, window));
    EXPECT_TRUE (pixelIs (image, 30, 64, toggledTab)) << "LAYERS";
    EXPECT_TRUE (pixelIs (image, 240, 62, raised)) << "FILL, not toggled";
}

TEST (EditorHostTest, InstrumentHasNoTabs)
{
    const auto image = openEditor (PLIVEN_INSTRUMENT_BUNDLE, { "--page", "roll" });
    EXPECT_TRUE (pixelIs (image, 700, 5, header));
    // At y 62, where the effect draws its tabs and bar, the instrument shows the plain window
    // colour.
    EXPECT_TRUE (pixelIs (image, 240, 62, window)) << "no FILL tab";
    EXPECT_TRUE (pixelIs (image, 660, 62, window)) << "no TRACK bar";
    EXPECT_TRUE (pixelIs (image, 30, 88, window)) << "still the LAYERS page whatever the mode says";
}

TEST (EditorHostTest, PagesAndSettingsFollowTheHostAndTheClick)
{
    // Each call is a separate host run, so --page is the only page state behind each picture.
    const auto roll = openEditor (PLIVEN_EFFECT_BUNDLE, { "--page", "roll" });
    EXPECT_TRUE (pixelIs (roll, 120, 64, toggledTab)) << "ROLL";
    EXPECT_TRUE (pixelIs (roll, 30, 64, raised)) << "LAYERS, not toggled";

    const auto settings = openEditor (PLIVEN_EFFECT_BUNDLE, { "--page", "settings" });
    // Under the settings page, the LAYERS tab is drawn raised, like any tab that is not toggled.
    EXPECT_TRUE (pixelIs (settings, 30, 64, raised)) << "no tab is lit under the settings";
    EXPECT_TRUE (pixelIs (settings, 700, 600, window));
}

} // namespace editorhosttest
