#pragma once

#include "ChoiceChip.h"
#include "Chip.h"
#include "Knob.h"
#include "ParamChip.h"
#include "PlivenProcessor.h"
#include "ValueBar.h"

#include <functional>

struct View;

/** The selected layer in detail: its sample as a waveform with the playable region, the slice cuts
    and the playhead, and every sound control of the layer. On the waveform the mouse trims the
    region and adds, moves and removes cuts; each gesture is one undo step. */
class DetailPanel : public juce::Component
{
public:
    DetailPanel (View& view, PlivenProcessor& processor);
    ~DetailPanel() override;

    /** Shows layer slot s and binds every control to its parameters. */
    void setLayer (int s);
    /** Re-reads what the controls show; the editor's timer calls it. */
    void refresh();
    int shownSlot() const { return slot; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;

    void loopMenu();
    void slicesMenu();
    void rootMenu();
    /** The menus' items and what choosing item `id` does (0, dismissed, does nothing). */
    juce::PopupMenu loopMenuItems() const;
    juce::PopupMenu slicesMenuItems() const;
    juce::PopupMenu rootMenuItems() const;
    void chooseLoop (int id);
    void chooseSlices (int id);
    void chooseRoot (int id);

    Knob level { "LEVEL", "Layer level." };
    Knob pan { "PAN", "Left / right." };
    Knob pitch { "PITCH", "Transpose in semitones." };
    Knob tune { "TUNE", "TONES: how firmly the sample is pulled onto the note (0 = keeps its own movement)." };
    Knob attack { "ATTACK", "How fast a note / gate opens." };
    Knob length { "LENGTH", "How long each note stays open. 100% = as played; one-shots ring out." };
    Knob release { "RELEASE", "How long it fades after the note." };
    Knob tone { "TONE", "Left = darker (low-pass), right = thinner (high-pass)." };
    ValueBar fine { "FINE", "Fine tuning in cents." };
    ValueBar formant { "FORMANT", "TONES / COMPLEX: voice character, without changing the note." };
    ValueBar glide { "GLIDE", "Slide between notes." };
    ValueBar start { "START", "Where the sample starts." };
    ChoiceChip play;
    ChoiceChip warp;
    Chip loop { "LOOP", false };
    Chip slices { "SLICES", false };
    Chip root { "ROOT", false };
    ParamChip keyMatch { "KEY MATCH" };
    ParamChip nearestOctave { "NEAREST OCT" };
    ParamChip reverse { "REVERSE" };
    ChoiceChip chop;
    ChoiceChip hits;

private:
    const PlivenProcessor::Layer& layer() const;
    PlivenProcessor& processor() const;
    void edit (const std::function<void (PlivenProcessor::Layer&)>& fn);
    void closeGesture();
    void paintWaveform (juce::Graphics& g);
    void paintEmptyWaveform (juce::Graphics& g);
    void showMenu (juce::PopupMenu menu, Chip& target, void (DetailPanel::*choose) (int));

    View* view;
    PlivenProcessor& owner;
    int slot = -1;
    int dragMode = 0;    // 0 none, 1 moving a cut, 2 trimming the start, 3 trimming the end
    int dragSlice = -1;
    int editSlot = -1;   // the slot whose edit a press opened, -1 when none is open

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPanel)
};
