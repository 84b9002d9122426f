// A layer that is the track itself: its triggers become guide-voice events. Gate and Chop hold
// a replay of the track from the trigger (or the hit before it) until a note-off; Hit replays
// the hit, or for a step the newest hit, as a short one-shot; Free with "Follow notes" keeps one
// continuous voice that plays the track re-pitched to the guide's notes.

#include "Engine.h"
#include "LayerBlock.h"
#include "ToneFilter.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
/** A guide-voice event of a layer that replays the track from source at time. */
ScheduledEvent guideVoiceEvent (int layer, int64_t time, int64_t source, float pitch, float gain, float pan,
                                float toneHz) noexcept
{
    // Fields not set here keep ScheduledEvent's defaults; callers fill the envelope.
    ScheduledEvent e;
    e.time = time;
    e.kind = eventGuideVoice;
    e.replay.sourcePosition = source;
    e.replay.pitch = pitch;
    e.replay.gain = gain;
    const auto pans = PanLaw::of (pan);
    e.replay.panLeft = pans.left;
    e.replay.panRight = pans.right;
    e.replay.toneHz = toneHz;
    e.replay.voiceLayer = (uint8_t) layer;
    return e;
}

bool continuousTrackVoice (const GuideVoice& v) noexcept
{
    // A continuous voice carries its layer's trackNoteId, the id startTrackNote gives it.
    return v.voiceNoteId == trackNoteId (v.voiceLayer);
}
} // namespace

// Scans guideHits[0..guideHitCount) for the latest hit within [earliest, notAfter]; found is left
// untouched when none qualifies. Example: hits at 100, 500 and 900 with notAfter 800 give 500.
bool Engine::newestGuideHit (int64_t notAfter, int64_t earliest, HitRecord& found) const noexcept
{
    bool any = false;
    for (int h = 0; h < guideHitCount; ++h)
    {
        const auto& hit = guideHits[(size_t) h];
        if (hit.time <= notAfter && hit.time >= earliest && (! any || hit.time > found.time))
        {
            found = hit;
            any = true;
        }
    }
    return any;
}

void Engine::scheduleGuideVoice (int layer, int64_t time, const HitRecord& source, float pitch, float gain, float pan,
                                 float toneHz, float decay, bool reverse, bool plainRead) noexcept
{
    auto e = guideVoiceEvent (layer, time, source.time, pitch, gain, pan, toneHz);
    e.replay.attack = 0.001f;
    // Decay splits as 55% hold and 45% release, with release at least 10 ms. Example: 0.2 s gives
    // hold 0.11 and release 0.09.
    e.replay.hold = 0.55f * decay;
    e.replay.release = std::max (0.45f * decay, 0.01f);
    // Length in source frames: a re-pitched read uses the source 2^(pitch/12) times as fast.
    // Example: pitch 12, decay 0.5 s and rate 48000 give 48000. The 1e9 cap keeps the value within
    // int32.
    e.replay.maxLength = (int32_t) std::min (std::exp2 ((double) pitch / 12.0) * decay * sampleRate, 1.0e9);
    e.replay.reverse = reverse;
    e.replay.plainRead = plainRead || reverse;
    pushEvent (e);
}

void Engine::triggerTrackLayer (int slot, int64_t time, int32_t noteId, int note, float strength, const Step* step,
                                double samplesPerStep, bool fromHit, const ParamSnapshot& params) noexcept
{
    if (isInstrument || slot < 0 || slot >= numSoundLayers)
        return;
    const auto lp = safeLayerParams (params.layers[(size_t) slot]);
    const double rate = sampleRate;
    if (! (samplesPerStep > 1.0) || ! (samplesPerStep < 1.0e9))
        samplesPerStep = 0.125 * rate;
    const double reference = layerState[(size_t) slot].takeGateReference (time, samplesPerStep, rate);

    int ratchets = 1, stepLength = 1, stepPitch = 0;
    float velocity = 1.0f;
    if (step != nullptr)
    {
        // Step fields are clamped: 1..4 ratchets, length of 1..16 steps, velocity 0..1.
        ratchets = std::clamp<int> (step->ratchet, 1, 4);
        stepLength = std::clamp<int> (step->length, 1, 16);
        stepPitch = step->pitch;
        velocity = std::isfinite (step->velocity) ? std::clamp (step->velocity, 0.0f, 1.0f) : 1.0f;
    }
    if (! std::isfinite (strength))
        strength = 1.0f;

    const int play = lp.play == LayerBlock::playAuto ? (int) LayerBlock::playHit : lp.play;
    // A negative tone shifted into 0..1 is passed to toneToHz; any other tone gives 20000 Hz.
    const float toneHz = lp.tone < 0.0f ? toneToHz (lp.tone + 1.0f) : 20000.0f;

    if (play == LayerBlock::playGate || play == LayerBlock::playChop)
    {
        int64_t source = time;
        HitRecord hit;
        // Chop starts the replay at the newest hit from 2 s before to 4 ms after the trigger;
        // Gate, or Chop with no such hit, starts at the trigger time.
        const int64_t latest = time + (int64_t) (0.004 * rate);
        if (play == LayerBlock::playChop && newestGuideHit (latest, latest - (int64_t) (2.0 * rate), hit))
            source = hit.time;

        // Strength 0..1 scales the gain by 0.6..1.0; example: strength 0.5 gives 0.8.
        auto e = guideVoiceEvent (slot, time, source, lp.pitch, (0.4f * strength + 0.6f) * lp.gain * velocity, lp.pan, toneHz);
        e.replay.attack = lp.attack;
        // A negative hold marks the voice as held until a note-off; startTrackNote and
        // releaseOrphanedGuideVoices both test for it.
        e.replay.hold = -1.0f;
        e.replay.release = std::max (lp.release, 0.004f);
        e.replay.voiceNoteId = noteId;
        e.replay.keyFollow = lp.notes && note >= 0;
        e.replay.targetNote = (float) note + lp.pitch;
        e.replay.longWindow = true;
        pushEvent (e);

        // The note-off. A held replay of a step has no gate or MIDI note to end it, so without
        // a shorter length it ends with its step.
        int64_t offTime = -1;
        if (lp.length < 0.999f)
            offTime = time + (int64_t) std::max ((double) lp.length * reference, 0.004 * rate);
        else if (! fromHit && step != nullptr)
            offTime = time + (int64_t) (samplesPerStep * stepLength);
        if (offTime >= 0)
        {
            ScheduledEvent off;
            off.time = offTime;
            off.kind = eventNoteOff;
            off.layer = (uint8_t) slot;
            off.noteId = noteId;
            pushEvent (off);
        }
        return;
    }

    // Hit: short one-shot replays; the width parameter spreads the layer's pan.
    const float width = std::isfinite (params.width) ? std::clamp (params.width, 0.0f, 1.0f) : 0.6f;
    // Width 0..1 scales the pan by 0.4..1.6, so width 0.5 leaves it unchanged; the result is
    // clamped to ±1.
    const float pan = std::clamp ((1.2f * width + 0.4f) * lp.pan, -1.0f, 1.0f);
    const bool plainRead = lp.warp == LayerBlock::warpRepitch;
    const float pitch = (float) stepPitch + lp.pitch;
    // Seconds of decay: lp.length 0..1 maps to 0.15..1.0 of the step's span. Example: length 1,
    // two steps of 6000 samples at 48000 Hz give 0.25 s.
    const double decay = (0.85 * lp.length + 0.15) * stepLength * samplesPerStep / rate;
    const double ratchetDecay = ratchets < 2 ? decay : decay / ratchets;
    const float gain = velocity * lp.gain;

    if (fromHit)
    {
        HitRecord earlier;
        const int64_t latest = time - (int64_t) (0.02 * rate);
        // Reverse needs an earlier hit between 4.02 s and 20 ms before this one; otherwise the
        // replay plays forward.
        const bool reverse = lp.reverse && newestGuideHit (latest, latest - (int64_t) (4.0 * rate), earlier);
        for (int i = 0; i < ratchets; ++i)
        {
            // Ratchets spread evenly over the step's span; repeats after the first play at 0.8
            // gain.
            const int64_t at = time + (int64_t) (i * samplesPerStep * stepLength / ratchets);
            auto e = guideVoiceEvent (slot, at, time, pitch, gain * (i > 0 ? 0.8f : 1.0f), pan, toneHz);
            e.replay.attack = 0.0008f;
            e.replay.hold = (float) (0.6 * ratchetDecay);
            e.replay.release = (float) std::max (0.4 * ratchetDecay, 0.008);
            e.replay.plainRead = plainRead;
            if (reverse)
            {
                e.replay.sourcePosition = earlier.time;
                e.replay.reverse = true;
                e.replay.plainRead = true;
                // Capped at the gap between the earlier hit and this trigger.
                e.replay.maxLength = (int32_t) std::min (std::exp2 ((double) pitch / 12.0) * ratchetDecay * rate,
                                                  (double) (time - earlier.time));
            }
            pushEvent (e);
        }
        return;
    }

    HitRecord source;
    const int64_t latest = time - (int64_t) (0.012 * rate);
    // A step replays the newest hit from 8.012 s to 12 ms before it; with no such hit nothing is
    // scheduled.
    if (! newestGuideHit (latest, latest - (int64_t) (8.0 * rate), source))
        return;
    for (int i = 0; i < ratchets; ++i)
        scheduleGuideVoice (slot, time + (int64_t) (i * decay * rate / ratchets), source, pitch,
                            gain * (i > 0 ? 0.8f : 1.0f), pan, toneHz, (float) (ratchets == 1 ? decay : ratchetDecay),
                            lp.reverse, plainRead);
}

void Engine::startTrackNote (int slot, int64_t time, int note, const ParamSnapshot& params) noexcept
{
    if (isInstrument || slot < 0 || slot >= numSoundLayers || note < 0)
        return;
    const auto lp = safeLayerParams (params.layers[(size_t) slot]);
    const int32_t id = trackNoteId (slot);

    bool held = false;
    // Held means either a sounding, unreleased, held voice of this layer with the track id, or
    // such a guide-voice event still queued.
    for (const auto& v : guideVoices)
        held = held || (v.active && ! v.released && v.hold < 0.0f && v.voiceLayer == slot && v.voiceNoteId == id);
    for (int k = 0; k < events.count && ! held; ++k)
    {
        const auto& e = events.entries[(size_t) k];
        held = e.kind == eventGuideVoice && e.replay.voiceLayer == slot && e.replay.voiceNoteId == id;
    }

    if (held)
    {
        // A legato re-pitch of the sounding voice, when the output reaches the note.
        ScheduledEvent on;
        on.time = time;
        on.kind = eventNoteOn;
        on.layer = (uint8_t) slot;
        on.noteId = id;
        on.note = note;
        pushEvent (on);
    }
    else
    {
        // A new continuous voice reads the track from the trigger time, unshifted, with tone open.
        auto e = guideVoiceEvent (slot, time, time, 0.0f, lp.gain, lp.pan, 20000.0f);
        e.replay.attack = 0.005f;
        e.replay.hold = -1.0f;
        e.replay.release = 0.05f;
        e.replay.voiceNoteId = id;
        e.replay.keyFollow = true;
        e.replay.longWindow = true;
        e.replay.targetNote = (float) note + lp.pitch;
        pushEvent (e);
    }
    layerState[(size_t) slot].lastTriggerTime = time;
}

void Engine::releaseOrphanedGuideVoices (const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept
{
    for (auto& v : guideVoices)
    {
        // Only held, unreleased voices are checked; one-shots end by their own envelope.
        if (! v.active || v.released || v.hold >= 0.0f || v.voiceLayer >= numSoundLayers)
            continue;
        const auto& lp = params.layers[v.voiceLayer];
        const bool selfLayer = params.mode == modeLayers && snapshot != nullptr && lp.on
                               && snapshot->layers[v.voiceLayer].kind == sourceTrack;
        // A held voice stays only while its layer is on and plays the track in Layers mode; the
        // continuous voice additionally needs Free trigger with Notes.
        const bool keeps = selfLayer && (! continuousTrackVoice (v) || (lp.trig == trigFree && lp.notes));
        if (! keeps)
            v.released = true;
    }
}
} // namespace pliven
