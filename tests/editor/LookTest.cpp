// The look: colours on the framework's ids, the embedded faces, and what the knob, bar, button
// background and menu items draw, read back as pixels; the menus and alerts that stand on the
// desktop take it too.

#include "EditorTestKit.h"
#include "HitSign.h"
#include "Palette.h"
#include "PlivenLook.h"
#include "Typefaces.h"

#include <algorithm>

namespace looktest
{

using namespace editortest;

namespace
{
class LookTest : public ::testing::Test
{
protected:
    PlivenLook look;
};

juce::Image paintSlider (PlivenLook& look, juce::Slider& slider, int w, int h)
{
    slider.setLookAndFeel (&look);
    slider.setBounds (0, 0, w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    slider.paintEntireComponent (g, false);
    slider.setLookAndFeel (nullptr);
    return image;
}
} // namespace

TEST_F (LookTest, ColourIdsComeFromThePalette)
{
    struct Case { int id; juce::Colour colour; };
    for (auto [id, colour] : { Case { juce::TextButton::buttonColourId, palette::raised },
                               Case { juce::TextButton::buttonOnColourId, palette::accent.withAlpha (0.25f) },
                               Case { juce::PopupMenu::backgroundColourId, palette::raised },
                               Case { juce::PopupMenu::highlightedBackgroundColourId, palette::accent.withAlpha (0.35f) },
                               Case { juce::PopupMenu::headerTextColourId, palette::dim },
                               Case { juce::TooltipWindow::outlineColourId, palette::line },
                               Case { juce::AlertWindow::backgroundColourId, palette::panel },
                               Case { juce::TextEditor::backgroundColourId, palette::bg } })
        EXPECT_EQ (look.findColour (id), colour) << "colour id " << id;
    EXPECT_EQ (palette::accent.withAlpha (0.25f).getAlpha(), 64);
}

TEST_F (LookTest, FontsAreTheEmbeddedFaces)
{
    juce::TextButton button;
    juce::Label label;
    // The web-font builds name each weight as a family of its own.
    struct Case { juce::Font font; const char* family; float height; };
    for (const auto& c : { Case { look.getPopupMenuFont(), "Saira Condensed Medium", 15.5f },
                           Case { look.getTextButtonFont (button, 40), "Saira Condensed SemiBold", 14.0f },
                           Case { look.getAlertWindowTitleFont(), "Michroma", 13.0f },
                           Case { look.getAlertWindowMessageFont(), "Saira Condensed Medium", 15.0f },
                           Case { look.getLabelFont (label), "Saira Condensed Medium", 14.0f } })
    {
        EXPECT_EQ (c.font.getTypefacePtr()->getName(), c.family);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
    }
    // The framework's default face (tooltips) is Saira too, not a system font.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f))->getName(), "Saira Condensed Medium");
}

TEST_F (LookTest, TypefaceIndicesAboveOneGiveMichroma)
{
    EXPECT_EQ (uiTypeface (0)->getName(), "Saira Condensed Medium");
    EXPECT_EQ (uiTypeface (1)->getName(), "Saira Condensed SemiBold");
    EXPECT_EQ (uiTypeface (5)->getName(), "Michroma");
    EXPECT_EQ (uiTypeface (-1)->getName(), "Michroma");
    EXPECT_EQ (uiTypeface (0).get(), uiTypeface (0).get()) << "made once and shared";
}

TEST_F (LookTest, ToggledButtonIsTintedWhateverItsColourIds)
{
    juce::TextButton button ("X");
    button.setLookAndFeel (&look);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    button.setBounds (0, 0, 60, 26);

    for (bool toggled : { false, true })
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        juce::Image image (juce::Image::RGB, 60, 26, true);
        juce::Graphics g (image);
        g.fillAll (palette::bg);
        look.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), false, false);
        const auto fill = toggled ? palette::bg.overlaidWith (palette::accent.withAlpha (0.2f)) : juce::Colours::red;
        const auto outline = palette::bg.overlaidWith (toggled ? palette::accent.withAlpha (0.8f) : palette::line);
        EXPECT_TRUE (near (image.getPixelAt (30, 13), fill)) << "toggled " << toggled;
        EXPECT_TRUE (near (image.getPixelAt (30, 0), outline, 40)) << "toggled " << toggled;
    }
    button.setLookAndFeel (nullptr);
}

TEST_F (LookTest, BarFillsFromZeroWhenBipolarAndMarksItsEnds)
{
    struct Case { double min, max, value; int filledX, emptyX; };
    // Width 200: a 0..1 bar at 0.5 fills the left half; a -1..1 bar at 0.5 fills 100..150 only.
    for (auto c : { Case { 0.0, 1.0, 0.5, 50, 150 }, Case { -1.0, 1.0, 0.5, 125, 50 } })
    {
        juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        bar.setRange (c.min, c.max);
        bar.setValue (c.value);
        const auto image = paintSlider (look, bar, 200, 26);
        EXPECT_TRUE (near (image.getPixelAt (c.filledX, 6), palette::cell.brighter (0.16f)));
        EXPECT_TRUE (near (image.getPixelAt (c.emptyX, 6), palette::raised));
    }
    // The framework lays a bar out 1 pixel inside its bounds: x 1, width 198; the marker is 2 wide
    // at x at the minimum and at x + width - 2 at the maximum.
    // The outline covers the bar's outermost pixel column, so each end's marker shows one pixel inside it.
    for (auto [value, probe, beside] : { std::tuple { 0.0, 2, 4 }, std::tuple { 1.0, 197, 195 } })
    {
        juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        bar.setRange (0.0, 1.0);
        bar.setValue (value);
        const auto image = paintSlider (look, bar, 200, 26);
        EXPECT_TRUE (near (image.getPixelAt (probe, 13), palette::accent)) << "value " << value;
        EXPECT_FALSE (near (image.getPixelAt (beside, 13), palette::accent)) << "value " << value;
    }
}

TEST_F (LookTest, KnobArcStartsAtTwelveWhenBipolar)
{
    // At 66 px the knob radius is 30 (line 2.5); a larger one draws with 3.5.
    for (auto [min, litAtStart] : { std::pair { 0.0, true }, std::pair { -1.0, false } })
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setRotaryParameters (-2.3561945f, 2.3561945f, true);
        knob.setRange (min, 1.0);
        knob.setValue (0.5 * (1.0 + min) + 0.25);
        const auto image = paintSlider (look, knob, 110, 110);
        // A point on the arc just after the start angle (lower left), on the track's radius.
        const float r = 52.0f - 3.5f, a = -2.2f;
        const auto p = juce::Point<float> (55.0f + r * std::sin (a), 55.0f - r * std::cos (a)).toInt();
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), litAtStart ? palette::accent : palette::line, 40))
            << "min " << min;
    }
}

TEST_F (LookTest, SmallKnobDrawsAThinnerArc)
{
    // 66 pixels: R 30, line 2.5, the arc from 26.25 to 28.75 from the centre and the disc within
    // 24. A line of 3.5 (R above 30) would reach in to 24.75.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRotaryParameters (-2.3561945f, 2.3561945f, true);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.0);
    const auto image = paintSlider (look, knob, 66, 66);
    const auto at = [&] (float distance) {
        const float a = 2.0f; // on the track, lower right
        return image.getPixelAt ((int) std::lround (33.0f + distance * std::sin (a)),
                                 (int) std::lround (33.0f - distance * std::cos (a)));
    };
    EXPECT_TRUE (near (at (27.5f), palette::line, 12));
    EXPECT_LT (at (25.0f).getAlpha(), 40) << "(almost) nothing between the disc and a thin arc";
}

TEST_F (LookTest, HitSignsInAMenuItemAreFilledBars)
{
    // No face has the sign: as text it would show the face's empty box, only its outline inked.
    const auto sign = juce::String::charToString (hitSign);
    const auto text = sign + sign + sign;
    int w = 0, h = 0;
    look.getIdealPopupMenuItemSize (text, false, 0, w, h);
    juce::Image image (juce::Image::RGB, w, h, true);
    {
        juce::Graphics g (image);
        g.fillAll (palette::raised);
        look.drawPopupMenuItem (g, { w, h }, false, true, false, false, false, text, {}, nullptr, nullptr);
    }

    // Every row the bars cross shows three inked runs, each more than a pixel wide.
    int rowsWithThreeBars = 0;
    for (int y = 0; y < h; ++y)
    {
        std::vector<int> runs;
        bool inRun = false;
        for (int x = 0; x < w; ++x)
        {
            const bool ink = image.getPixelAt (x, y).getBrightness() > palette::raised.getBrightness() + 0.4f;
            if (ink && ! inRun)
                runs.push_back (0);
            if (ink)
                ++runs.back();
            inRun = ink;
        }
        if (runs.size() == 3 && std::all_of (runs.begin(), runs.end(), [] (int n) { return n >= 2; }))
            ++rowsWithThreeBars;
    }
    EXPECT_GE (rowsWithThreeBars, 6);
}

TEST_F (LookTest, MenusAndAlertsOpenedFromTheEditorTakeItsLook)
{
    juce::Component owner;
    owner.setLookAndFeel (&look);

    juce::PopupMenu menu;
    menu.addItem (1, "One");
    showMenuInLook (menu, owner, juce::PopupMenu::Options(), [] (int) {});
    auto& desktop = juce::Desktop::getInstance();
    juce::Component* window = nullptr;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* handler = desktop.getComponent (i)->getAccessibilityHandler();
            handler != nullptr && handler->getRole() == juce::AccessibilityRole::popupMenu)
            window = desktop.getComponent (i);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (&window->getLookAndFeel(), &look);
    juce::PopupMenu::dismissAllActiveMenus();
    pump (50);

    std::unique_ptr<juce::AlertWindow> alert (look.createAlertWindow ("Replace preset?", "Replace it?", "Replace", "Cancel", {},
                                                                      juce::MessageBoxIconType::QuestionIcon, 2, &owner));
    EXPECT_EQ (&alert->getLookAndFeel(), &look);
    alert.reset();
    owner.setLookAndFeel (nullptr);
}

} // namespace looktest
