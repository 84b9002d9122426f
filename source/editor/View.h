#pragma once

#include "EngineRecords.h"
#include "FillProgram.h"
#include "GuideClip.h"
#include "LayerSlot.h"
#include "Pattern.h"

#include <array>
#include <functional>
#include <vector>

class PlivenProcessor;

/** The editor's copy of the model and the play state, which every panel draws from. The window's
    timer, its drop handlers and row selection write it; the panels read it and edit only their
    own layer copy. */
struct View
{
    PlivenProcessor* processor = nullptr;
    std::array<pliven::LayerSlot, pliven::numSlots> layers {}; // slot 4 holds the guide audio clip
    pliven::Pattern pattern;
    pliven::FillProgram fill;
    pliven::GuideClip clip;
    std::vector<pliven::HitEvent> hits; // oldest first
    double playBeat = 0.0;
    bool playing = false;
    int selected = 0;     // the selected layer row, 0..3
    int dropTarget = -2;  // of a file drag: -2 none, -1 the guide strip, 0..3 a layer row
    int autoGuide = 1;    // what the engine follows: 1 track, 2 MIDI notes, 3 dropped clip, 4 side-chain
    std::function<void (int)> onSelect;
};
