#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct View;

/** The large panel of the ROLL and FILL pages: the track's input and output over the bars being
    played, then the ROLL ghost lane of one bar, or the FILL cycle with its fill region and the
    PROGRAM strip whose steps open the FILL program menu. Everything is drawn anew from the view,
    the parameters and the engine's display arrays on every paint. */
class TrackStage : public juce::Component
{
public:
    explicit TrackStage (View& view);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** The guide's and the output's peaks, beat lines, heard hits and the song position over
        `beats` beats from startBeat. */
    void drawTrack (juce::Graphics& g, juce::Rectangle<int> area, double startBeat, double beats);

    /** The PROGRAM strip's segment under a point, or -1 outside its steps. */
    int programSegmentAt (juce::Point<int> point) const;
    /** Sets one segment of the fill program to the catalogue entry of a menu item (index + 1). */
    void chooseFillEntry (int segment, int itemId);

    int stage = 1; // 1 ROLL, 2 FILL
    View* view;

private:
    struct Areas
    {
        juce::Rectangle<int> content, track, lane, caption, strip;
    };
    Areas areas() const;
    float param (const char* id) const;
    void paintRoll (juce::Graphics& g, const Areas& a);
    void paintFill (juce::Graphics& g, const Areas& a);
    void paintProgram (juce::Graphics& g, const Areas& a, int segments);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackStage)
};
