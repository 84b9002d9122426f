// Interim versions of the engine's guide-voice, ROLL and FILL stages (the track as a layer, the
// ghost hits, the re-worked track). Each is replaced by the full stage in its own file; until
// then they add nothing, and the layers, the mix and the FILL segment bookkeeping run as built.

#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
void Engine::startTrackNote (int, int64_t, int32_t, int, const ParamSnapshot&) noexcept
{
}

void Engine::startGuideVoice (const ScheduledEvent&, int64_t) noexcept
{
}

void Engine::handleRollStep (const DelayedStep&, const ParamSnapshot&) noexcept
{
}

void Engine::fillSample (int64_t, double, const ParamSnapshot&, const RenderSnapshot*) noexcept
{
}

void Engine::startFillSegment (const ScheduledEvent& event, int64_t outputTime) noexcept
{
    fillPrevious = fillCurrent;
    fillFade = fillFadeLength;
    FillState next;
    next.active = event.fillOp != 0;
    next.op = event.fillOp;
    next.a = event.fillA;
    next.b = event.fillB;
    next.start = outputTime;
    next.length = std::max<int64_t> (1, event.segmentLength);
    next.segmentId = event.segmentId;
    next.amount = event.amount;
    next.samplesPerBeat = event.samplesPerBeat;
    next.samplesPerBar = event.samplesPerBar;
    fillCurrent = next;
}

void Engine::renderGuideVoices (int64_t, int, float*, float*) noexcept
{
}
} // namespace pliven
