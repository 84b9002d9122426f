#pragma once

// The editor's panels on their own: a View refreshed from the processor as the window's timer
// does, mouse gestures delivered to the real components, and reads of the model back through the
// processor.

#include "EditorTestKit.h"
#include "View.h"
#include "WavFiles.h"

#include <cmath>

namespace paneltest
{
/** A mouse event at `position` of a gesture that was pressed at `pressedAt`. */
inline juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> pressedAt, juce::Point<float> position,
                                 juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             pressedAt, now, 1, false);
}

/** Presses at `from`, drags through `path` and releases at its last point (or at `from`). */
inline void gesture (juce::Component& component, juce::Point<float> from, std::initializer_list<juce::Point<float>> path = {},
                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    component.mouseDown (eventAt (component, from, from, mods));
    auto last = from;
    for (const auto p : path)
    {
        component.mouseDrag (eventAt (component, from, p, mods));
        last = p;
    }
    component.mouseUp (eventAt (component, from, last, mods.withoutMouseButtons()));
}

class PanelTest : public editortest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        view.processor = processor.get();
        folder = config.folder().getChildFile ("audio");
        folder.createDirectory();
        copyModel();
        processor->clearUndoHistory();
    }

    void TearDown() override
    {
        view.processor = nullptr;
        EditorTest::TearDown();
    }

    /** What the window's timer copies into the view when the model moved. */
    void copyModel()
    {
        for (int s = 0; s < pliven::numSlots; ++s)
            view.layers[(size_t) s] = processor->copyLayer (s);
        view.pattern = processor->getPattern();
        view.clip = processor->getGuideClip();
        view.hits = processor->getHitHistory();
    }

    /** A stereo WAV of `seconds` with a click every beat at 120 BPM. */
    juce::File clickFile (const juce::String& name, double seconds)
    {
        const int frames = (int) std::lround (48000.0 * seconds);
        juce::AudioBuffer<float> audio (2, frames);
        audio.clear();
        for (int start = 0; start < frames; start += 24000)
            for (int i = 0; i < 300 && start + i < frames; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    audio.setSample (ch, start + i, 0.8f * std::exp (-(float) i / 60.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (pliventest::writeFloatWav (file, audio, 48000.0));
        return file;
    }

    juce::String programXml() const { return processor->writeProgram (false).toXmlString(); }

    View view;
    juce::File folder;
};
} // namespace paneltest
