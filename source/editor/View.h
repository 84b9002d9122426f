#pragma once

#include "EngineRecords.h"
#include "FillProgram.h"
#include "GuideClip.h"
#include "PlivenProcessor.h"

#include <array>
#include <functional>
#include <vector>

/** The editor's copy of the model and play state that every panel draws from. The window's timer
    refreshes it; a panel that edits its own layer replaces that layer's copy at once. */
struct View
{
    PlivenProcessor* processor = nullptr;
    std::array<PlivenProcessor::Layer, pliven::numSlots> layers {};
    pliven::Pattern pattern {};
    pliven::FillProgram fill {};
    pliven::GuideClip clip {};
    std::vector<pliven::HitEvent> hits;
    double playBeat = 0.0;
    bool playing = false;
    int32_t selected = 0;
    int32_t dropTarget = -2;   // -2 none, -1 the guide strip, 0..3 a layer row
    int32_t autoGuide = 1;
    std::function<void (int)> onSelect;
};
