// Guide following: which source the layers follow, the per-sample analysis of an audio guide
// (pitch, key, hits with their band and note), host MIDI and clip notes, and the guide events
// that trigger the layers and feed LEARN.

#include "Engine.h"
#include "KeyDetection.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
/** Ends the note of an open guide gate at a time and closes it. */
void closeGate (Engine& engine, GuideGate& gate, int64_t time) noexcept
{
    ScheduledEvent off;
    off.time = time;
    off.kind = eventNoteOffAll;
    off.noteId = gate.noteId;
    engine.pushEvent (off);
    gate.open = false;
}

/** How many samples before `now` a past moment lies, as the band analyser takes it. */
int agoFrom (int64_t now, int64_t then) noexcept
{
    return (int) std::clamp<int64_t> (now - then, 0, 1 << 30);
}
} // namespace

void Engine::chooseGuideSource (const ParamSnapshot& params, const ClipSnapshot* clip, bool hasSidechain) noexcept
{
    const bool clipHasEvents = clip != nullptr && clip->eventCount > 0;
    int source = guideTrack;

    if (params.mode == modeLayers)
    {
        switch (params.guide)
        {
            case guideAuto:
                if (clipHasEvents)
                    source = guideClip;
                else if (! isInstrument && clock - lastMidiNoteTime >= (int64_t) (4.0 * sampleRate))
                    source = guideTrack;
                else
                    source = guideMidi;
                break;
            case guideMidi:      source = guideMidi; break;
            case guideClip:      source = clipHasEvents ? guideClip : guideTrack; break;
            case guideSidechain: source = hasSidechain ? guideSidechain : guideTrack; break;
            default:             source = guideTrack; break;
        }
    }

    // The instrument has no track: following the track means following its MIDI input.
    if (isInstrument && source == guideTrack)
        source = guideMidi;

    if (source != followedSource)
        leaveGuideSource (clock);
    followedSource = source;
    frame.guideSource = source;
    effectiveGuide.store (source);
    frame.hostNotesCount = source == guideMidi || params.mode == modeRoll || params.mode == modeFill
                           || (source == guideClip && ! frame.playing);
}

void Engine::collectClipEvents (const ClipSnapshot* clip, int n) noexcept
{
    blockClipCount = 0;
    if (clip == nullptr || frame.guideSource != guideClip || ! frame.playing)
        return;

    const int count = std::clamp (clip->eventCount, 0, maxClipEvents);
    const double length = std::isfinite (clip->lengthBeats) ? std::max (clip->lengthBeats, 0.25) : 4.0;
    const double p0 = frame.position;
    const double span = n / frame.samplesPerBeat;
    const double end = p0 + span;

    for (auto k = (int64_t) std::floor (p0 / length); k <= (int64_t) std::floor (end / length); ++k)
    {
        for (int j = 0; j < count; ++j)
        {
            const auto& e = clip->events[(size_t) j];
            const double b = (double) k * length + e.beat;
            if (b < p0)
                continue;
            if (! (b < end))
                break; // the events are sorted by beat
            if (blockClipCount >= maxBlockClipEvents)
                return;

            BlockClipEvent taken;
            taken.offset = std::clamp ((int32_t) ((b - p0) * frame.samplesPerBeat), 0, n - 1);
            taken.pitch = e.pitch;
            taken.velocity = e.velocity;
            taken.noteOn = e.noteOn;

            // Keep the block's events in offset order, a later equal offset after the earlier.
            int at = blockClipCount;
            while (at > 0 && blockClipEvents[(size_t) at - 1].offset > taken.offset)
            {
                blockClipEvents[(size_t) at] = blockClipEvents[(size_t) at - 1];
                --at;
            }
            blockClipEvents[(size_t) at] = taken;
            ++blockClipCount;
        }
    }
}

void Engine::leaveGuideSource (int64_t time) noexcept
{
    // A hit still waiting for its band would otherwise be confirmed when this source is
    // followed again, seconds later, at a time long past.
    pendingHitCount = 0;
    for (auto& gate : gates)
        if (gate.open)
            closeGate (*this, gate, time);
}

bool Engine::guideHitNear (int64_t time, int64_t reach) const noexcept
{
    for (int h = 0; h < guideHitCount; ++h)
        if (std::abs (guideHits[(size_t) h].time - time) <= reach)
            return true;
    for (int h = 0; h < detectedOnsetCount; ++h)
        if (std::abs (detectedOnsets[(size_t) h] - time) <= reach)
            return true;
    return false;
}

int64_t Engine::lookAheadSpan (double reach) const noexcept
{
    // An audio hit is reported at most the detector's look-back after it began.
    const double room = latency - 0.008 * sampleRate;
    return (int64_t) std::max (0.0, std::min (room, reach + onsetDetector[0].lookBack));
}

float Engine::guidePitchAt (int source, int64_t time) const noexcept
{
    return pitchTracker[(size_t) (source != 0 ? 1 : 0)].pitchAt (time);
}

void Engine::trackPitchAndKey (float mono, int64_t time) noexcept
{
    if (! isInstrument)
        pitchTracker[0].push (mono, time);

    if (--pitchCounter > 0)
        return;

    const auto& tracker0 = pitchTracker[0];
    pitchCounter = std::max (64, tracker0.decimation * tracker0.hop);

    // Confident pitches of the track feed the fallback note: the median of the recent ones.
    if (! isInstrument && tracker0.pitch >= 0.0f && tracker0.confidence > 0.8f)
    {
        confidentPitches[confidentHead] = tracker0.pitch;
        confidentHead = (confidentHead + 1) % historySize;
        confidentCount = std::min (confidentCount + 1, historySize);
        if (confidentCount >= 8 && confidentHead % 8 == 0)
        {
            float sorted[historySize];
            std::copy (confidentPitches, confidentPitches + confidentCount, sorted);
            std::nth_element (sorted, sorted + confidentCount / 2, sorted + confidentCount);
            fallbackNote = (int32_t) std::lroundf (sorted[confidentCount / 2]);
        }
    }

    // Chroma: an audio guide adds what its tracker heard; other sources let it fade slowly.
    const int source = frame.guideSource;
    if (source == guideTrack || source == guideSidechain)
    {
        const auto& tracker = pitchTracker[source == guideSidechain ? 1 : 0];
        for (int k = 0; k < 12; ++k)
            keyChroma[k] = 0.995f * keyChroma[k] + tracker.chroma[k];
    }
    else
    {
        for (auto& v : keyChroma)
            v *= 0.9995f;
    }
    for (auto& tracker : pitchTracker)
        std::fill (std::begin (tracker.chroma), std::end (tracker.chroma), 0.0f);

    if (++keyCounter >= 32)
    {
        keyCounter = 0;
        float sum = 0.0f;
        for (auto v : keyChroma)
            sum += v;
        if (sum > 0.5f && std::isfinite (sum))
        {
            const int k = estimateKey (keyChroma);
            if (k >= 0)
                detectedKey = k;
        }
    }
}

void Engine::startHeldNote (std::array<HeldNote, maxHeldNotes>& held, int note, int32_t noteId) noexcept
{
    for (auto& h : held)
        if (h.note < 0)
        {
            h = { note, noteId };
            return;
        }
}

void Engine::endHeldNote (std::array<HeldNote, maxHeldNotes>& held, int note, int64_t time) noexcept
{
    for (auto& h : held)
        if (h.note >= 0 && h.note == note)
        {
            ScheduledEvent off;
            off.time = time;
            off.kind = eventNoteOffAll;
            off.noteId = h.noteId;
            pushEvent (off);
            h = HeldNote {};
            return;
        }
}

void Engine::guideSample (int i, float mono, float sideMono, const MidiEvent* midi, int midiCount, int& midiIndex,
                          int& clipIndex, int n, double beat, const ParamSnapshot& params,
                          const RenderSnapshot* snapshot) noexcept
{
    const int64_t p = clock;
    trackPitchAndKey (mono, p);

    // The track's analysers hear it whatever the source, so following it again never starts
    // from a stale state (a stale high-pass would make a step: a hit in digital silence).
    if (! isInstrument)
        detectGuideHits (mono, p, beat, frame.samplesPerBeat, 0, frame.guideSource == guideTrack, params, snapshot);

    // Host MIDI at its sample position; events placed beyond the block are taken at its end.
    while (midiIndex < midiCount && (midi[midiIndex].samplePos <= i || i == n - 1))
    {
        const auto& e = midi[midiIndex++];
        const int note = std::clamp ((int) e.note, 0, 127);
        if (e.noteOn)
        {
            lastMidiNoteTime = p;
            if (frame.hostNotesCount)
            {
                const auto id = nextId();
                startHeldNote (heldMidi, note, id);
                const float velocity = std::isfinite (e.velocity) ? std::clamp (e.velocity, 0.0f, 1.0f) : 1.0f;
                noteHit (p, note, velocity, -1, id, beat, true, params, snapshot);
            }
        }
        else
        {
            endHeldNote (heldMidi, note, p);
        }
    }

    while (clipIndex < blockClipCount && blockClipEvents[(size_t) clipIndex].offset <= i)
    {
        const auto& e = blockClipEvents[(size_t) clipIndex++];
        const int note = e.pitch >= 128 || e.pitch < 0 ? -1 : e.pitch;
        if (e.noteOn)
        {
            const auto id = nextId();
            startHeldNote (heldClip, e.pitch, id);
            const float velocity = std::isfinite (e.velocity) ? std::clamp (e.velocity, 0.0f, 1.0f) : 1.0f;
            noteHit (p, note, velocity, -1, id, beat, false, params, snapshot);
        }
        else
        {
            endHeldNote (heldClip, e.pitch, p);
        }
    }

    if (frame.hasSidechain)
    {
        const bool followed = frame.guideSource == guideSidechain;
        if (followed)
            pitchTracker[1].push (sideMono, p);
        detectGuideHits (sideMono, p, beat, frame.samplesPerBeat, 1, followed, params, snapshot);
    }
}

void Engine::detectGuideHits (float x, int64_t time, double beat, double samplesPerBeat, int source, bool followed,
                              const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept
{
    auto& band = bandAnalyser[(size_t) source];
    auto& detector = onsetDetector[(size_t) source];
    auto& gate = gates[(size_t) source];

    band.push (x);
    int64_t onset = 0;
    float strength = 0.0f;
    const float sense = std::isfinite (params.sense) ? params.sense : 0.6f;

    const bool found = detector.process (x, time, sense, onset, strength);
    if (! followed)
        return;

    if (found)
    {
        // The look-ahead decisions know of the hit from now on, long before it is confirmed.
        detectedOnsets[(size_t) detectedOnsetHead] = onset;
        detectedOnsetHead = (detectedOnsetHead + 1) % historySize;
        detectedOnsetCount = std::min (detectedOnsetCount + 1, historySize);

        // A new hit ends the note of the previous one, and the time over which the hits still
        // waiting for their band are judged: what sounds from now on is this hit's.
        if (gate.open)
            closeGate (*this, gate, std::max (onset, gate.lastHit + 1));
        for (int k = 0; k < pendingHitCount; ++k)
        {
            auto& h = pendingHits[(size_t) k];
            if (h.source == source && h.band < 0 && h.onset < onset)
                h.band = band.classifyInTrack (agoFrom (time, h.onset), agoFrom (time, onset));
        }

        const auto id = nextId();
        if (pendingHitCount < maxPendingHits)
        {
            const int64_t latencyRoom = latency - (int64_t) (0.012 * sampleRate);
            int64_t wait = std::min (latencyRoom, (int64_t) (0.05 * sampleRate));
            if (wait < 1)
                wait = 0;
            auto& h = pendingHits[(size_t) pendingHitCount++];
            h.onset = onset;
            h.bandTime = onset + std::min (wait, (int64_t) (bandWindowSeconds * sampleRate));
            h.dueTime = onset + wait;
            h.noteId = id;
            h.strength = strength;
            h.band = -1;
            h.source = (uint8_t) source;
        }

        gate.open = true;
        gate.noteId = id;
        gate.lastHit = onset;
        gate.peak = detector.envelope;
    }

    // The gate closes when the hit has decayed to 22 % of its peak, at the earliest 20 ms in.
    if (gate.open)
    {
        gate.peak = std::max (gate.peak, detector.envelope);
        if (time - gate.lastHit > (int64_t) (0.02 * sampleRate) && detector.envelope < 0.22f * gate.peak)
            closeGate (*this, gate, time);
    }

    // Pending hits of this source: their band is judged from what they did until the next hit
    // or until their band time, whichever comes first, and they are confirmed (reported at their
    // onset time) once their pitch can be read. Without look-ahead (no latency) both happen as
    // soon as the hit is detected, from its first milliseconds.
    for (int k = 0; k < pendingHitCount;)
    {
        auto& h = pendingHits[(size_t) k];
        if (h.source != source)
        {
            ++k;
            continue;
        }
        if (h.band < 0 && time >= h.bandTime)
            h.band = band.classifyInTrack (agoFrom (time, h.onset));

        if (time < h.dueTime)
        {
            ++k;
            continue;
        }

        const PendingHit hit = h;
        for (int j = k + 1; j < pendingHitCount; ++j)
            pendingHits[(size_t) j - 1] = pendingHits[(size_t) j];
        --pendingHitCount;

        const float pitch = guidePitchAt (source, hit.onset + (int64_t) (0.018 * sampleRate));
        const int note = pitch >= 0.0f ? (int) std::lroundf (pitch) : -1;
        const int hitBand = hit.band >= 0 ? hit.band : band.classifyInTrack (agoFrom (time, hit.onset));
        noteHit (hit.onset, note, hit.strength, hitBand, hit.noteId, beat - (double) (time - hit.onset) / samplesPerBeat,
                 false, params, snapshot);
    }
}

void Engine::noteHit (int64_t time, int note, float strength, int band, int noteId, double beat, bool fromMidiInput,
                      const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept
{
    guideHits[(size_t) guideHitHead] = { time, strength };
    guideHitHead = (guideHitHead + 1) % historySize;
    guideHitCount = std::min (guideHitCount + 1, historySize);

    if (note >= 0)
    {
        if (noteHistoryCount >= historySize)
        {
            for (int k = 1; k < noteHistoryCount; ++k)
                noteHistory[(size_t) k - 1] = noteHistory[(size_t) k];
            --noteHistoryCount;
        }
        int at = noteHistoryCount;
        while (at > 0 && noteHistory[(size_t) at - 1].time > time)
        {
            noteHistory[(size_t) at] = noteHistory[(size_t) at - 1];
            --at;
        }
        noteHistory[(size_t) at] = { time, note };
        ++noteHistoryCount;

        if (frame.guideSource == guideMidi || frame.guideSource == guideClip)
            keyChroma[note % 12] += strength + 0.5f;
    }

    pushHitEvent (beat, hitGuide, std::max (band, 0), note >= 0 ? note : -1, strength);

    if (snapshot == nullptr)
        return;

    const double stepBeats = 4.0 / std::max (1, snapshot->stepsPerBar);
    const int patternLength = snapshot->length;

    if (learnState.load() == learnRecording)
    {
        const auto step = (int64_t) std::llround (beat / stepBeats) - learnStartStep;
        if (step >= 0 && step < patternLength)
            learnRing.push ({ (int32_t) step, strength, note >= 0 ? (float) note : -1.0f, fromMidiInput });
    }

    if (params.mode != modeLayers || patternLength <= 0)
        return;

    // The pattern step of the hit: the nearest step time, odd steps moved by the swing.
    const double x = beat / stepBeats;
    const auto base = (int64_t) std::floor (x);
    int64_t best = base - 1;
    double bestDistance = 1e300;
    for (int64_t j = base - 1; j <= base + 1; ++j)
    {
        const double stepTime = (double) j + ((j & 1) != 0 ? params.swing : 0.0f);
        const double distance = std::abs (stepTime - x);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = j;
        }
    }
    const auto stepIndex = (int) (((best % patternLength) + patternLength) % patternLength);
    const double samplesPerStep = stepBeats * sampleRate * 60.0 / std::max (frame.bpm, 20.0);

    for (int k = 0; k < numSoundLayers; ++k)
    {
        const auto& lp = params.layers[(size_t) k];
        const auto& layer = snapshot->layers[(size_t) k];
        if (! lp.on || layer.kind == sourceEmpty)
            continue;
        if (lp.band != 0 && band >= 0 && lp.band != band)
            continue;

        const auto& step = layer.steps[(size_t) stepIndex];
        const bool self = layer.kind == sourceTrack;
        switch (lp.trig)
        {
            case trigGuide:
                triggerLayer (k, time, noteId, note, strength, nullptr, samplesPerStep, true, params, snapshot);
                pushHitEvent (beat, hitLayer, k, 0, strength);
                break;
            case trigPattern:
            case trigPatternOnHits:
                if ((lp.trig == trigPatternOnHits || self) && step.on != 0 && frame.playing)
                {
                    triggerLayer (k, time, noteId, note, strength, &step, samplesPerStep, true, params, snapshot);
                    pushHitEvent (beat, hitLayer, k, step.pitch, strength);
                }
                break;
            case trigFree:
                if (self && lp.notes && note >= 0 && ! isInstrument)
                    startTrackNote (k, time, note, params);
                break;
            default:
                break;
        }
    }
}
} // namespace pliven
