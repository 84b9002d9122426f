// The engine's layer stage: triggers become timed note events, note events reach the slots'
// play modes, and every chunk renders the five slots into the layers bus.

#include "Engine.h"
#include "LayerBlock.h"
#include "SampleData.h"

#include <algorithm>
#include <limits>

namespace pliven
{
// Turns one trigger into timed note events for a slot. Track layers are handed to
// triggerTrackLayer, and sample layers without a sample do nothing. Otherwise the slot's
// LayerBlock plans up to maxPlannedNotes note-ons and note-offs, and each is queued in time order.
// pushEvent drops an event when the queue is full.
void Engine::triggerLayer (int slot, int64_t time, int32_t noteId, int note, float strength, const Step* step,
                           double samplesPerStep, bool fromHit, const ParamSnapshot& params,
                           const RenderSnapshot* snapshot) noexcept
{
    if (snapshot == nullptr || slot < 0 || slot >= numSlots)
        return;
    const RenderLayer& layer = snapshot->layers[(size_t) slot];
    if (layer.kind == sourceTrack)
    {
        triggerTrackLayer (slot, time, noteId, note, strength, step, samplesPerStep, fromHit, params);
        return;
    }
    if (layer.kind != sourceSample || layer.sample == nullptr)
        return;

    const auto ctx = makeLayerContext (slot, params, snapshot, sampleRate, detectedKey);
    PlannedNote planned[LayerBlock::maxPlannedNotes];
    // The lambda lets the planner draw fresh note identities from the engine's counter through
    // nextId without owning that counter.
    const int count = layerState[(size_t) slot].planTrigger (ctx, time, noteId, note, strength, step, samplesPerStep,
                                                             fromHit, [this] { return nextId(); }, planned);
    for (int i = 0; i < count; ++i)
    {
        ScheduledEvent event;
        event.time = planned[i].time;
        event.kind = planned[i].noteOn ? eventNoteOn : eventNoteOff;
        event.layer = (uint8_t) slot;
        event.stepPitch = planned[i].stepPitch;
        event.noteId = planned[i].noteId;
        event.note = planned[i].note;
        event.velocity = planned[i].velocity;
        pushEvent (event);
    }
}

void Engine::layerNoteOn (const ScheduledEvent& event, int64_t time, const ParamSnapshot& params,
                          const RenderSnapshot* snapshot) noexcept
{
    const int slot = event.layer;
    if (snapshot == nullptr || slot >= numSlots)
        return;
    const RenderLayer& layer = snapshot->layers[(size_t) slot];

    // Track layers start no voice here. They only retarget the active guide voices of this slot
    // that carry this note's identity. A non-finite pitch setting counts as 0 semitones, and
    // identity -1 never matches.
    if (layer.kind == sourceTrack)
    {
        // A legato re-pitch of the track voices this note holds (the continuous self voice
        // carries a negative identity of its own).
        const float pitch = params.layers[(size_t) slot].pitch;
        for (auto& v : guideVoices)
            if (v.active && v.voiceLayer == slot && v.voiceNoteId == event.noteId && event.noteId != -1)
                v.targetNote = (float) event.note + (std::isfinite (pitch) ? pitch : 0.0f);
        return;
    }

    const auto ctx = makeLayerContext (slot, params, snapshot, sampleRate, detectedKey);
    // A note-on with a negative note follows the guide's note from history at its time, but only
    // when the layer follows notes; otherwise noteOn gets -1.
    const int historyNote = ctx.params.notes && event.note < 0 ? historyNoteAt (time) : -1;
    // lastSoundTime moves forward only when the slot reports that the note-on sounded.
    if (layerState[(size_t) slot].noteOn (ctx, event.note, event.stepPitch, event.velocity, event.noteId, time,
                                          findTiming (time), historyNote))
        lastSoundTime = std::max (lastSoundTime, time);
}

// Walks the history from its last entry backwards and returns the first note at or before the
// limit. The limit allows 3 ms of slack: at 48000 Hz that is 144 samples, so a note recorded 100
// samples after time still counts.
int Engine::historyNoteAt (int64_t time) const noexcept
{
    const int64_t limit = time + (int64_t) (0.003 * sampleRate);
    for (int k = noteHistoryCount - 1; k >= 0; --k)
        if (noteHistory[(size_t) k].time <= limit)
            return noteHistory[(size_t) k].note;
    return -1;
}

// Only one slot is staged per call: the one whose next Complex start is soonest. A slot is skipped
// when its spare already holds that same start or is marked as with the workers. Ties keep the
// lower slot, because the comparison is strict.
void Engine::seekNextComplexStart (const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept
{
    if (snapshot == nullptr)
        return;
    int chosen = -1;
    int64_t soonest = 0;
    LayerBlock::ComplexStart start;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto& block = layerState[(size_t) slot];
        int64_t time = 0;
        const auto next = nextComplexStart (slot, params, snapshot, time);
        const bool wanted = next.sample != nullptr && next != block.spareStart && ! block.spareIsWorkers();
        if (wanted && (chosen < 0 || time < soonest))
        {
            chosen = slot;
            soonest = time;
            start = next;
        }
    }
    if (chosen >= 0)
        layerState[(size_t) chosen].seekAhead (start);
}

// Returns an empty start for unplayable slots, Gate play or a warp other than Complex; in those
// cases time is left untouched. A queued note-on sets time to its event time. The fallback path
// sets time to the largest value.
LayerBlock::ComplexStart Engine::nextComplexStart (int slot, const ParamSnapshot& params,
                                                   const RenderSnapshot* snapshot, int64_t& time) noexcept
{
    auto& block = layerState[(size_t) slot];
    const auto ctx = makeLayerContext (slot, params, snapshot, sampleRate, detectedKey);
    if (! ctx.playable())
        return {};
    const int play = LayerBlock::resolvePlay (ctx);
    if (play == LayerBlock::playGate || LayerBlock::effectiveWarp (ctx, play) != LayerBlock::warpComplex)
        return {};

    // The slot's first queued note-on, counted as the note-on it will be.
    for (int i = 0; i < events.count; ++i)
    {
        const auto& event = events.entries[(size_t) i];
        if (event.kind != eventNoteOn || event.layer != slot)
            continue;
        time = event.time;
        const int note = ctx.params.notes && event.note < 0 ? historyNoteAt (event.time) : event.note;
        // noteOnCount + 1 plans the start as the slot's next note-on, so choices that depend on
        // the note count match what noteOn will later do.
        return LayerBlock::complexStartOf (ctx, block.planStart (ctx, play, note, event.stepPitch, event.time,
                                                                 findTiming (event.time), block.noteOnCount + 1));
    }

    // None queued: the note the layer's settings play next, after the queued notes of the other
    // slots. Its pitch is known unless it follows the notes played, and then the latest played
    // note is the best guess (a pattern on a held note, a note played again). A Chop slice chosen
    // by the song position, or at random from it, is known only with the note's time.
    const int order = ctx.params.order;
    if (play == LayerBlock::playChop
        && (order == LayerBlock::orderSongPosition || order == LayerBlock::orderRandom))
        return {};
    const int64_t now = clock;
    // The largest time makes any slot with a queued note-on win over this guess in
    // seekNextComplexStart.
    time = std::numeric_limits<int64_t>::max();
    const int note = ctx.params.notes ? historyNoteAt (now) : -1;
    return LayerBlock::complexStartOf (ctx, block.planStart (ctx, play, note, block.lastStepPitch, now,
                                                             findTiming (now), block.noteOnCount + 1));
}

// Negative identities are ignored, so this never releases the continuous self voice. Guide voices
// of the same slot and identity are marked released along with the slot's own note.
void Engine::layerNoteOff (int slot, int32_t noteId) noexcept
{
    if (noteId < 0 || slot < 0 || slot >= numSlots)
        return;
    layerState[(size_t) slot].noteOff (noteId);
    for (auto& v : guideVoices)
        if (v.active && v.voiceNoteId == noteId && v.voiceLayer == slot)
            v.released = true;
}

// Without a snapshot or with a slot out of range, the chunk is bounded only by maxChunk.
int Engine::chunkLimit (int slot, const BlockTiming& timing, int64_t outputTime, const ParamSnapshot& params,
                        const RenderSnapshot* snapshot) noexcept
{
    if (snapshot == nullptr || slot < 0 || slot >= numSlots)
        return maxChunk;
    const auto ctx = makeLayerContext (slot, params, snapshot, sampleRate, detectedKey);
    return layerState[(size_t) slot].chunkLimit (ctx, timing, outputTime);
}

void Engine::renderLayer (int slot, int64_t outputTime, int n, const BlockTiming& timing, const ParamSnapshot& params,
                          const RenderSnapshot* snapshot, float* layersL, float* layersR) noexcept
{
    if (slot < 0 || slot >= numSlots)
        return;
    const auto ctx = makeLayerContext (slot, params, snapshot, sampleRate, detectedKey);
    // The slot's render is run even without a snapshot; makeLayerContext receives the null
    // snapshot as it is.
    const auto report = layerState[(size_t) slot].render (ctx, outputTime, n, timing, layersL, layersR);
    // Playhead and level are stored relaxed because the editor only reads them for display and
    // nothing orders other state by them.
    playhead[(size_t) slot].store (report.playhead, std::memory_order_relaxed);
    layerLevel[(size_t) slot].store (report.level, std::memory_order_relaxed);
    // The chunk's start output time marks the sound, not the time of its last sample.
    if (report.sounded)
        lastSoundTime = std::max (lastSoundTime, outputTime);
}
} // namespace pliven
