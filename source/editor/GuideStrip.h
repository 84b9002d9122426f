#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct View;

/** The band above the layer rows: over one pass of the pattern it draws the track's loudness, the
    notes of a dropped guide clip, every hit and note the engine heard and the song position. It
    only draws; the editor window places the guide's controls over its left part and handles drops. */
class GuideStrip : public juce::Component
{
public:
    explicit GuideStrip (View& view);

    void paint (juce::Graphics& g) override;

private:
    View* view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuideStrip)
};
