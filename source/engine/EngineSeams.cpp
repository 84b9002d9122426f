// Interim versions of the engine's voice, ROLL, FILL and mix stages. Each function here is
// replaced by the full stage in its own file (layer voices and play modes, guide voices, ROLL,
// FILL, mix); until then the engine outputs the delayed track alone.

#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
void Engine::triggerLayer (int, int64_t, int32_t, int, float, const Step*, double, bool, const ParamSnapshot&,
                           const RenderSnapshot*) noexcept
{
}

void Engine::startTrackNote (int, int64_t, int32_t, int, const ParamSnapshot&) noexcept
{
}

void Engine::layerNoteOn (const ScheduledEvent&, int64_t, const ParamSnapshot&, const RenderSnapshot*) noexcept
{
}

void Engine::layerNoteOff (int slot, int32_t noteId) noexcept
{
    // A negative note id, or a slot outside 0 to numSlots − 1, is ignored, so the indexing below
    // stays in range.
    if (noteId < 0 || slot < 0 || slot >= numSlots)
        return;

    auto& block = layerState[(size_t) slot];
    // Compacts the held list in place, dropping every copy of noteId and keeping the rest in
    // order: held {3, 7, 3, 9} with noteId 3 becomes {7, 9}, heldCount 2.
    int kept = 0;
    for (int k = 0; k < block.heldCount; ++k)
        if (block.held[k] != noteId)
            block.held[kept++] = block.held[k];
    block.heldCount = kept;

    // Voices are only marked released, not stopped; continuous voices ignore note-off.
    for (auto& v : block.voices)
        if (v.active && ! v.continuous && v.noteId == noteId)
            v.released = true;

    // A guide voice must match both the note id and the slot, so the same id on another slot keeps
    // sounding.
    for (auto& v : guideVoices)
        if (v.active && v.voiceNoteId == noteId && v.voiceLayer == slot)
            v.released = true;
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
    // The running segment becomes the previous one and the fade count restarts before fillCurrent
    // is overwritten below.
    fillPrevious = fillCurrent;
    fillFade = fillFadeLength;
    FillState next;
    // A fillOp of zero gives an inactive segment.
    next.active = event.fillOp != 0;
    next.op = event.fillOp;
    next.a = event.fillA;
    next.b = event.fillB;
    next.start = outputTime;
    // A zero or negative segmentLength still yields a segment of one sample.
    next.length = std::max<int64_t> (1, event.segmentLength);
    next.segmentId = event.segmentId;
    next.amount = event.amount;
    next.samplesPerBeat = event.samplesPerBeat;
    next.samplesPerBar = event.samplesPerBar;
    fillCurrent = next;
}

int Engine::chunkLimit (int, const BlockTiming&, int64_t, const ParamSnapshot&, const RenderSnapshot*) noexcept
{
    // Every call returns maxChunk, whatever the timing.
    return maxChunk;
}

void Engine::renderLayer (int, int64_t, int, const BlockTiming&, const ParamSnapshot&, const RenderSnapshot*,
                          float*, float*) noexcept
{
}

void Engine::renderGuideVoices (int64_t, int, float*, float*) noexcept
{
}

void Engine::beginMix (const ParamSnapshot&) noexcept
{
}

void Engine::mixChunk (int64_t outputTime, int n, const BlockTiming& timing, const ParamSnapshot&,
                       const float*, const float*, const float*, const float*, float* outL, float* outR) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const int64_t u = outputTime + j;
        float dryL = 0.0f, dryR = 0.0f;
        // Before output time zero, and for an instrument, the dry signal is silence.
        if (u >= 0 && ! isInstrument)
        {
            // ringMask wraps the time into the ring: mask 1023 and u 1500 give index 476.
            const auto at = (size_t) ((uint64_t) u & ringMask);
            dryL = guideRingL[at];
            dryR = guideRingR[at];
        }
        outL[j] = dryL;
        if (outR != nullptr)
            outR[j] = dryR;

        // The peak's beat position is beats since timing.start plus timing.beat: 24000 samples
        // past start at 24000 samples per beat, from beat 4, gives 5.0.
        if (timing.playing)
            writeOutputPeak ((double) (u - timing.start) / timing.samplesPerBeat + timing.beat,
                             (std::abs (dryL) + std::abs (dryR)) * 0.5f);
    }
}
} // namespace pliven
