#pragma once

#include "PaintCache.h"
#include "PlivenProcessor.h"
#include "StepGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

struct View;

/** One of the four layer rows: a header with the layer's power, name, source menu and trigger
    chips, and the step grid where the layer's pattern is drawn with the mouse. A press in the
    grid opens one edit and its release closes it, so a whole drag is one undo step "Pattern". */
class LayerRow : public juce::Component
{
public:
    LayerRow (View& view, int index);
    ~LayerRow() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;

    /** Shows the source menu below the name box. */
    void sourceMenu();
    /** The source menu's items: load a file, the built-in sounds, the track, clear, remove. */
    juce::PopupMenu sourceMenuItems() const;
    /** Acts on an item of the source menu; 0 (dismissed) does nothing. */
    void chooseSource (int itemId);
    /** Writes the layer's trigger parameter from the RHYTHM and PATTERN chips. */
    void setTrigger (bool rhythm, bool pattern, bool inGaps);
    /** Runs fn on the layer as part of the open gesture and takes a fresh copy into the view. */
    void edit (const std::function<void (PlivenProcessor::Layer&)>& fn);

    enum DragMode { none = 0, paintSteps = 1, eraseSteps = 2, stepLength = 3, stepVelocity = 4, stepPitch = 5 };

private:
    /** The layer's trigger parameter and the two chips it lights. */
    struct Trigger
    {
        explicit Trigger (float value)
            : t ((int) value), rhythm (t == 1 || t == 3 || t == 4), pattern (t == 2 || t == 3 || t == 4) {}
        int t;
        bool rhythm, pattern;
    };

    /** Everything the header shows; it is painted again only when this changes. */
    struct HeaderLook
    {
        bool selected = false, source = false, on = false, rhythm = false, pattern = false, notes = false;
        juce::String name, hint;
        juce::Colour nameColour;
        bool operator== (const HeaderLook&) const = default;
    };

    struct WaveKey
    {
        std::shared_ptr<pliven::SampleData> sample; // held, so a new sample never reuses its address
        int32_t start = 0, end = 0;
        bool operator== (const WaveKey&) const = default;
    };

    struct StepsKey
    {
        pliven::StepArray steps {};
        pliven::Pattern pattern {};
        bool lit = false;
        bool operator== (const StepsKey&) const = default;
    };

    const PlivenProcessor::Layer& layer() const;
    PlivenProcessor& processor() const;
    juce::String paramId (const char* suffix) const;
    float param (const char* suffix) const;
    void clickHeader (juce::Point<int> p);
    void pressGrid (const juce::MouseEvent& e);
    void chooseSourceFile();
    HeaderLook headerLook (const Trigger& trigger, bool on) const;
    void paintHeader (juce::Graphics& g, const HeaderLook& look) const;
    void paintSampleStrip (juce::Graphics& g, bool on);
    void paintWave (juce::Graphics& g, int stripWidth, int stripHeight) const;
    void paintFiredMarkers (juce::Graphics& g);
    void paintGrid (juce::Graphics& g, bool patternLit, bool on);
    void paintGridImage (juce::Graphics& g, const StepGrid& grid, bool lit, bool everyCellCurrent) const;
    void paintStepBars (juce::Graphics& g, const StepGrid& grid, bool lit) const;

    View* view;
    int index;
    int dragMode = none;
    int dragStep = -1;
    int dragPitch = 0;
    float dragVelocity = 0.8f;
    bool editOpen = false;
    std::unique_ptr<juce::FileChooser> chooser;
    // What the timer's repaints copy instead of painting again: the header, the sample's
    // waveform (an alpha mask tinted by the level), and the grid with its steps, plain and with
    // every cell lit as the current step.
    PaintCache<HeaderLook> headerCache { juce::Image::RGB };
    PaintCache<WaveKey> waveCache { juce::Image::SingleChannel };
    PaintCache<StepsKey> gridCache { juce::Image::RGB };
    PaintCache<StepsKey> litGridCache { juce::Image::RGB };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerRow)
};
