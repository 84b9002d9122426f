// The controls bound to the real processor's parameters, driven with mouse events and, for the
// choice menu, through the accessibility handlers a screen reader would use.

#include "Chip.h"
#include "ChoiceChip.h"
#include "EditorTestKit.h"
#include "Knob.h"
#include "Palette.h"
#include "ParamChip.h"
#include "PlivenLook.h"
#include "ValueBar.h"

namespace controlstest
{

using namespace editortest;

namespace
{
// Fixture for the control tests: it reads parameters back from the processor by id, and it keeps
// one look-and-feel that the painting and menu tests lend to their components.
class ControlsTest : public EditorTest
{
protected:
    // Returns the value in the parameter's own units, not normalised. The default is converted
    // with convertFrom0to1 before it is compared with this.
    float plain (const char* id) { return processor->getParamValue (id); }

    // Dereferences without a check, so it is only called with ids the processor defines. The tests
    // with an unknown id never pass it through here.
    juce::RangedAudioParameter& param (const char* id) { return *processor->parameters.getParameter (id); }

    /** Moves a slider away from its default as a user drag would. */
    static void moveAway (juce::Slider& slider)
    {
        // Sets the slider to 90% of the way from minimum to maximum and notifies synchronously, so
        // the attached parameter has changed before the next line. The ASSERT_NE that follows
        // checks that this really left the default.
        slider.setValue (slider.getMinimum() + 0.9 * (slider.getMaximum() - slider.getMinimum()),
                         juce::sendNotificationSync);
    }

    // Each test that sets this on a component clears it again before the component is destroyed.
    PlivenLook look;
};

/** Counts begin and end gestures of one parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters on destruction, so an instance must not outlive
    // its parameter.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    // A begin gesture adds to begun and an end gesture adds to ended. Value changes are ignored.
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
};

/** The open popup menu's item handlers, found from the desktop's top-level windows. */
juce::AccessibilityHandler* menuItemTitled (const juce::String& title)
{
    // Scans each top-level desktop component whose handler has the popup-menu role and returns the
    // first child titled exactly so. It returns nullptr when no menu is open or no item matches.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* handler = desktop.getComponent (i)->getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::popupMenu)
                for (auto* item : handler->getChildren())
                    if (item->getTitle() == title)
                        return item;
    return nullptr;
}

std::vector<juce::AccessibilityHandler*> menuItems()
{
    // Stops at the first popup menu found. An empty result means no menu is open, and the refusal
    // test relies on that.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* handler = desktop.getComponent (i)->getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::popupMenu)
                return handler->getChildren();
    return {};
}
} // namespace

// Runs the same two reset gestures on a Knob and on a ValueBar. Each case carries its own attach
// call, so the loop binds the slider before it reads that parameter's default.
TEST_F (ControlsTest, DoubleClickAndAltClickReturnToTheDefault)
{
    Knob knob ("PAN", "Pan");
    ValueBar bar ("OUT", "Output level.");
    knob.setBounds (0, 0, 110, 130);
    bar.setBounds (0, 0, 122, 26);
    struct Case { juce::Slider& slider; std::function<void()> attach; const char* id; };
    for (auto& c : { Case { knob.slider, [&] { knob.attach (*processor, "l1pan"); }, "l1pan" },
                     Case { bar.slider, [&] { bar.attach (*processor, "output"); }, "output" } })
    {
        c.attach();
        // The default is stored normalised, and convertFrom0to1 gives it in the units plain()
        // returns.
        const float def = param (c.id).convertFrom0to1 (param (c.id).getDefaultValue());
        const auto centre = c.slider.getLocalBounds().getCentre().toFloat();

        moveAway (c.slider);
        ASSERT_NE (plain (c.id), def) << c.id;
        c.slider.mouseDoubleClick (mouseAt (c.slider, centre, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_FLOAT_EQ (plain (c.id), def) << c.id << " after a double-click";

        moveAway (c.slider);
        // Alt is held together with the left button on press, and alone on release. The pointer
        // never moves, so the reset comes from the alt-click and not from a drag.
        const juce::ModifierKeys alt (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
        c.slider.mouseDown (mouseAt (c.slider, centre, alt));
        c.slider.mouseUp (mouseAt (c.slider, centre, juce::ModifierKeys::altModifier));
        EXPECT_FLOAT_EQ (plain (c.id), def) << c.id << " after an alt-click";
    }
}

TEST_F (ControlsTest, UnboundControlsMoveWithoutEffect)
{
    // Binds to an id the processor lacks. The knob must then act as a free slider that changes no
    // parameter.
    Knob knob ("X", "");
    knob.attach (*processor, "noSuchParameter");
    const float before = plain ("output");
    knob.slider.setValue (0.7, juce::sendNotificationSync);
    knob.slider.mouseDoubleClick (mouseAt (knob.slider, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    // Without a parameter there is no default to return to, so the value set just above stays.
    EXPECT_FLOAT_EQ (knob.slider.getValue(), 0.7) << "no return value while unbound";
    EXPECT_FLOAT_EQ (plain ("output"), before);

    ParamChip chip ("HEAR");
    chip.attach (*processor, "noSuchParameter");
    // With nothing to flip, the chip toggles its own state on a click.
    click (chip);
    EXPECT_TRUE (chip.getToggleState()) << "toggles itself, bound to nothing";
}

TEST_F (ControlsTest, RebindingMovesTheKnobToTheOtherParameter)
{
    Knob knob ("LEVEL", "");
    // Re-attaching must load the new parameter's value into the slider, and later moves must reach
    // only that parameter.
    knob.attach (*processor, "l1level");
    const float firstLevel = plain ("l1level"); // the start preset's, not necessarily the default
    processor->setParamValue ("l2level", -12.0f);
    knob.attach (*processor, "l2level");
    EXPECT_FLOAT_EQ ((float) knob.slider.getValue(), -12.0f);
    moveAway (knob.slider);
    EXPECT_FLOAT_EQ (plain ("l2level"), (float) knob.slider.getValue());
    EXPECT_FLOAT_EQ (plain ("l1level"), firstLevel);
}

TEST_F (ControlsTest, DraggedKnobClosesItsGestureWhenDestroyedOrRebound)
{
    for (bool destroy : { true, false })
    {
        // Declared before the knob, so the knob is destroyed first and its closing gesture still
        // reaches this counter.
        GestureCounter gestures (param ("roll"));
        auto knob = std::make_unique<Knob> ("ROLL", "");
        knob->setBounds (0, 0, 110, 130);
        knob->attach (*processor, "roll");
        // Pressing and then dragging 30 pixels upward opens exactly one gesture. Both ways of
        // ending the binding must then send exactly one end gesture.
        knob->slider.mouseDown (mouseAt (knob->slider, { 50.0f, 50.0f }));
        knob->slider.mouseDrag (mouseAt (knob->slider, { 50.0f, 20.0f }));
        ASSERT_EQ (gestures.begun, 1);
        ASSERT_EQ (gestures.ended, 0);
        if (destroy)
            knob.reset();
        else
            knob->attach (*processor, "rollTone");
        EXPECT_EQ (gestures.ended, 1) << (destroy ? "destroyed" : "re-bound") << " mid-drag";
    }
}

TEST_F (ControlsTest, ParamChipDotFollowsItsParameter)
{
    ParamChip chip ("HEAR");
    chip.setLookAndFeel (&look);
    chip.setBounds (0, 0, 68, 19);
    chip.attach (*processor, "guideHear");
    // Sets the parameter from outside the chip and checks both the toggle state and the painted
    // dot for each value.
    for (bool value : { true, false })
    {
        processor->setParamValue ("guideHear", value ? 1.0f : 0.0f);
        pump (20); // the attachment forwards the change on the message thread
        EXPECT_EQ (chip.getToggleState(), value);
        // The dot sits in an 8-pixel column after the 7-pixel inset: centre x 11, y 9.5.
        const auto image = snapshot (chip);
        const auto dot = image.getPixelAt (11, 9);
        // On, the dot is the on colour. Off, it is the off colour at 85% alpha over the raised
        // fill.
        EXPECT_TRUE (near (dot, value ? palette::on : palette::raised.overlaidWith (palette::off.withAlpha (0.85f))));
        // A lit chip with a dot keeps the plain fill.
        EXPECT_TRUE (near (image.getPixelAt (60, 9), palette::raised));
    }
    // The loop ended on false, so the click must set the parameter to 1.
    click (chip);
    EXPECT_EQ (plain ("guideHear"), 1.0f) << "a click toggles the parameter";
    chip.setLookAndFeel (nullptr);
}

TEST_F (ControlsTest, ChipFillByState)
{
    // Each case pairs a state with the fill expected at the sample point. A plain lit chip tints
    // the accent at 22% over black. A lit chip with a dot keeps the raised fill. A primary chip
    // that is off uses the accent at 80%. A disabled primary chip shows the panel colour even
    // while on.
    struct Case { bool dot, primary, on, enabled; juce::Colour fill; };
    const auto bg = juce::Colours::black;
    for (auto c : { Case { false, false, true, true, bg.overlaidWith (palette::accent.withAlpha (0.22f)) },
                    Case { true, false, true, true, palette::raised },
                    Case { false, true, false, true, bg.overlaidWith (palette::accent.withAlpha (0.8f)) },
                    Case { false, true, true, false, palette::panel } })
    {
        Chip chip ("", c.dot);
        chip.primary = c.primary;
        chip.setToggleState (c.on, juce::dontSendNotification);
        chip.setEnabled (c.enabled);
        chip.setBounds (0, 0, 60, 22);
        // The image is opaque and starts black, so a translucent fill reads as its colour over
        // black. That is why bg appears in the expected colours.
        juce::Image image (juce::Image::RGB, 60, 22, true);
        juce::Graphics g (image);
        chip.paintEntireComponent (g, false);
        EXPECT_TRUE (near (image.getPixelAt (40, 11), c.fill))
            << "dot " << c.dot << " primary " << c.primary << " on " << c.on << " enabled " << c.enabled;
    }
}

TEST_F (ControlsTest, ChoiceMenuChoosesThroughAccessibility)
{
    juce::Component window;
    window.setLookAndFeel (&look);
    window.setBounds (100, 100, 400, 200);
    // Opens the real popup menu on a desktop window and chooses an item through the accessibility
    // press action, as a screen reader would.
    ChoiceChip chip (*processor, "SCALE", "The song's scale.");
    chip.paramId = "scale";
    chip.setBounds (10, 10, 220, 26);
    window.addAndMakeVisible (chip);
    window.addToDesktop (0);
    window.setVisible (true);
    // A menu stays open only while this process is the foreground one, i.e. holds the focus.
    window.toFront (true);
    pump (50);
    // The label is the name, two spaces, then the current choice in upper case.
    chip.refresh();
    const auto* scale = dynamic_cast<juce::AudioParameterChoice*> (&param ("scale"));
    ASSERT_NE (scale, nullptr);
    EXPECT_EQ (chip.text, "SCALE  " + scale->getCurrentChoiceName().toUpperCase());

    chip.showMenu();
    pump (100);
    const auto items = menuItems();
    // There is one item per choice, and only the item at the current index is checked.
    ASSERT_EQ ((int) items.size(), scale->choices.size());
    for (int i = 0; i < (int) items.size(); ++i)
        EXPECT_EQ (items[(size_t) i]->getCurrentState().isChecked(), i == scale->getIndex()) << "item " << i;
    // The item is found by its exact title, so the choice name must match the menu text.
    const auto target = scale->choices[scale->choices.size() - 1];
    auto* item = menuItemTitled (target);
    ASSERT_NE (item, nullptr);
    ASSERT_TRUE (item->getActions().invoke (juce::AccessibilityActionType::press));
    pump (100);
    EXPECT_EQ (scale->getIndex(), scale->choices.size() - 1);
    EXPECT_EQ (chip.text, "SCALE  " + target.toUpperCase());

    // A dismissed menu changes nothing.
    chip.showMenu();
    pump (100);
    // Closing the menu without a press must leave the index that the chosen item set.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
    EXPECT_EQ (scale->getIndex(), scale->choices.size() - 1);
    window.setLookAndFeel (nullptr);
}

TEST_F (ControlsTest, ChoiceChipRefusesAnythingButAChoiceParameter)
{
    // A continuous or boolean parameter would give one menu item per step: refused outright.
    for (const char* id : { "output", "guideHear", "noSuchParameter" })
    {
        ChoiceChip chip (*processor, "KEY", "");
        chip.paramId = id;
        chip.refresh();
        EXPECT_EQ (chip.text, "KEY") << id;
        chip.showMenu();
        pump (20);
        EXPECT_TRUE (menuItems().empty()) << id;
    }
}

} // namespace controlstest
