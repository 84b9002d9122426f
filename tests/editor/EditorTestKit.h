#pragma once

// Editor tests: a GUI-initialised JUCE, a processor in a temporary config folder, pixel reads of
// components painted into images, and mouse events delivered to real components.

#include "PlivenProcessor.h"
#include "ScopedConfigHome.h"
#include "XAtoms.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // JUCE's Linux message loop
}

namespace editortest
{
/** Runs the message loop for about the given time, so async menus, timers and repaints happen. */
inline void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    while (juce::Time::getMillisecondCounterHiRes() < end);
}

/** A component painted at 1x into an image of its size (its children included). */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** True when every channel of the pixel is within tolerance of the expected colour. */
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (true) << " expected "
                                         << expected.toDisplayString (true);
}

/** A mouse event at a point of the component, with the given modifiers and click count. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             position, now, clicks, false);
}

/** A click on a button, through the button's own click path, and the messages it posts. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    pump (30);
}

/** JUCE's GUI, set up once for the whole test program (the X connection is not made twice). */
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        plivenx::nameWindowManagerAtoms();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

inline auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment);

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<PlivenProcessor> (1, instrument ? 1 : 0); }
    void TearDown() override { processor.reset(); }

    pliventest::ScopedConfigHome config;
    bool instrument = false;
    std::unique_ptr<PlivenProcessor> processor;
};
} // namespace editortest
