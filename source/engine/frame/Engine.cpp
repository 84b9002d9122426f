/*
 * Runs the engine one host block at a time. The input loop writes each stereo sample into
 * power-of-two history rings, then feeds the guide, pattern, roll, fill and due-step work on the
 * shared clock. The output loop then renders, latency samples behind, in chunks that break at
 * queued events, at block-timing boundaries and at each slot's chunk limit, and finally atomics
 * report the state. prepare() sizes the rings and analysers and then calls reset(); reset() clears
 * all running state and returns the stale-voice count it replaced. The timing ring records each
 * block's musical frame, so the delayed output can find the frame that was in force at its own
 * time.
 */
#include "Engine.h"

#include "SincBank.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
bool isFinite (double x) noexcept { return std::isfinite (x); }

float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

// Playheads start at −1 and layer levels at 0, the same values reset() stores.
Engine::Engine()
{
    for (auto& p : playhead)
        p.store (-1.0f);
    for (auto& l : layerLevel)
        l.store (0.0f);
}

int Engine::prepare (double rate, int, bool instrument)
{
    // prepare() and reset() both wait on spareSeeker before they touch any buffer.
    spareSeeker.waitUntilAllReturned();
    // The negated comparison also catches NaN, which fails every comparison.
    if (! (rate > 0.0) || ! isFinite (rate))
        rate = 48000.0;
    // Absurd rates from a host are held to what the rings and analysers can serve: an 8 kHz to
    // 768 kHz engine never allocates gigabytes or divides a beat into nothing.
    rate = std::clamp (rate, minRate, maxRate);
    sampleRate = rate;
    isInstrument = instrument;

    // The history lasts 0.2 s for an instrument; an effect, which delays by 80 ms (3840 samples at
    // 48 kHz), keeps 40 s, or 20 s above 100 kHz.
    double seconds = 0.2;
    if (instrument)
        latency = 0;
    else
    {
        latency = (int32_t) std::lround (0.08 * rate);
        seconds = rate > 100000.0 ? 20.0 : 40.0;
    }

    // The rings hold the input history that guide voices replay and the delayed track reads.
    const auto needed = (uint64_t) (rate * seconds) + 4 * (uint64_t) latency + 4096;
    // Rounded up to a power of two so that a mask can index the rings: an effect at 48 kHz needs
    // 1,920,000 + 15,360 + 4096 = 1,939,456 samples and gets 2,097,152.
    uint64_t length = 1;
    while (length < needed)
        length <<= 1;
    guideRingL.assign (length, 0.0f);
    guideRingR.assign (length, 0.0f);
    ringMask = length - 1;

    // Both analyser sets get the same clamped rate.
    for (int s = 0; s < 2; ++s)
    {
        onsetDetector[(size_t) s].prepare (rate);
        pitchTracker[(size_t) s].prepare (rate);
        bandAnalyser[(size_t) s].prepare (rate);
    }

    // The resampler's kernel bank is built here, so the audio thread never builds it.
    prepareSincBank();
    // Each slot's Complex voices take their spectral steps at a phase of their own, so that
    // layers starting together (on one beat, or with play) spread their heavy steps over
    // different blocks: two layers half an interval apart, four a quarter.
    constexpr std::array<double, numSlots> stepPhases { 0.0, 0.5, 0.25, 0.75, 0.125 };
    for (size_t k = 0; k < layerState.size(); ++k)
        layerState[k].prepareEngines (rate, stepPhases[k]);

    // The fill fade lasts 5 ms but at least 16 samples (240 at 48 kHz). The gate step is a
    // one-pole coefficient with a 1.5 ms time constant: 1 − e^(−1/72) ≈ 0.0138 at 48 kHz.
    fillFadeLength = std::max (16, (int) (0.005 * rate));
    fillGateStep = (float) (1.0 - std::exp (-1.0 / (0.0015 * rate)));
    // prepare() hands back whatever reset() returns: the stale-voice count from before.
    return reset();
}

int Engine::reset()
{
    spareSeeker.waitUntilAllReturned();
    // Takes the last reported stale count and zeroes it in one atomic step, so that the caller
    // learns what was pending.
    const int previousStale = staleVoices.exchange (0);

    std::fill (guideRingL.begin(), guideRingL.end(), 0.0f);
    std::fill (guideRingR.begin(), guideRingR.end(), 0.0f);
    clock = 0;
    events.clear();
    pendingHitCount = 0;
    delayedSteps.clear();
    timingHead = 0;
    timingCount = 0;

    for (auto& v : guideVoices)
        v = GuideVoice {};

    // Each slot goes idle over a 3 ms declick, at least 16 samples (144 at 48 kHz).
    const int declick = std::max (16, (int) (0.003 * sampleRate));
    for (auto& slot : layerState)
        slot.resetToIdle (declick);

    fillCurrent = FillState {};
    fillPrevious = FillState {};
    fillFade = 0;
    lastFillSegment = -1;
    lastStep = -1;
    lastRollStep = -1;
    wasPlaying = false;

    for (auto& g : gates)
        g = GuideGate {};
    for (auto& h : heldMidi)
        h = HeldNote {};
    for (auto& h : heldClip)
        h = HeldNote {};
    guideHitCount = guideHitHead = 0;
    detectedOnsetCount = detectedOnsetHead = 0;
    // An instrument starts out following MIDI; an effect starts out following its track.
    followedSource = isInstrument ? guideMidi : guideTrack;
    noteHistoryCount = 0;

    for (int s = 0; s < 2; ++s)
    {
        onsetDetector[(size_t) s].reset();
        pitchTracker[(size_t) s].reset();
        bandAnalyser[(size_t) s].reset();
    }

    std::fill (std::begin (keyChroma), std::end (keyChroma), 0.0f);
    detectedKey = -1;
    fallbackNote = 60;
    confidentCount = confidentHead = 0;
    // The pitch counter gets one pitch tracker analysis's span in input samples, but at least 64:
    // at 48 kHz the decimation is lround(4.35) = 4, so 4 × 128 = 512.
    pitchCounter = std::max (64, pitchTracker[0].decimation * pitchTracker[0].hop);
    keyCounter = 0;

    std::fill (std::begin (guidePeaks), std::end (guidePeaks), 0.0f);
    std::fill (std::begin (outputPeaks), std::end (outputPeaks), 0.0f);
    for (auto& p : playhead)
        p.store (-1.0f);
    for (auto& l : layerLevel)
        l.store (0.0f);
    lastGuideBin = lastOutputBin = -1;
    lastMidiNoteTime = longAgo;
    lastSoundTime = longAgo;
    mixSmoothed = drySmoothed = 1.0f;
    dryEnvelope = 0.0f;
    limiterGain = 1.0f;
    currentSnapshot = nullptr;
    blockClipCount = 0;
    chunkCount = 0;
    effectiveGuide.store (isInstrument ? guideMidi : guideTrack);
    activeVoices.store (0);
    return previousStale;
}

// Searches newest first and returns the newest entry that started at or before time. When every
// entry starts later, it returns the oldest one anyway, and renderChunks then only advances up to
// its start.
const BlockTiming* Engine::findTiming (int64_t time) const noexcept
{
    if (timingCount == 0)
        return nullptr;

    // Newest first: the newest entry that started at or before time.
    for (int k = 1; k <= timingCount; ++k)
    {
        const auto& e = timing[(size_t) ((timingHead - k + timingCapacity) % timingCapacity)];
        if (e.start <= time)
            return &e;
    }
    return &timing[(size_t) ((timingHead - timingCount + timingCapacity) % timingCapacity)];
}

void Engine::pushEvent (const ScheduledEvent& event) noexcept
{
    events.push (event);
}

void Engine::pushHitEvent (double beat, int kind, int lane, int note, float strength) noexcept
{
    HitEvent e;
    e.beat = beat;
    e.kind = (uint8_t) kind;
    e.lane = (uint8_t) lane;
    // The note is clamped to the range −127 to 127 so that it fits the signed byte.
    e.note = (int8_t) std::clamp (note, -127, 127);
    e.reserved = 0;
    e.strength = strength;
    hitRing.push (e);
}

int32_t Engine::nextId() noexcept
{
    const auto id = nextNoteId;
    // After 1,000,000,000 the next id wraps to 1.
    nextNoteId = nextNoteId >= 1'000'000'000 ? 1 : nextNoteId + 1;
    return id;
}

// Extends the newest entry when the block follows it without a gap, with the same play state and
// tempo and, while playing, at the expected position. For example, beat 8 with 512 samples at
// 24000 samples per beat expects 8.021333 beats. Any other block opens a new entry, and the oldest
// entry is overwritten once the ring is full.
void Engine::updateTiming (int64_t start, int n) noexcept
{
    if (timingCount > 0)
    {
        auto& newest = timing[(size_t) ((timingHead - 1 + timingCapacity) % timingCapacity)];
        const bool continues = newest.start + newest.length == start
                               && newest.playing == frame.playing
                               && std::abs (newest.samplesPerBeat - frame.samplesPerBeat) < 1e-9
                               && (! frame.playing
                                   || std::abs ((double) newest.length / newest.samplesPerBeat + newest.beat - frame.position) < 1e-6);
        if (continues)
        {
            newest.length += n;
            return;
        }
    }

    timing[(size_t) timingHead] = { start, (int64_t) n, frame.position, frame.samplesPerBeat, frame.beatsPerBar, frame.playing };
    timingHead = (timingHead + 1) % timingCapacity;
    timingCount = std::min (timingCount + 1, timingCapacity);
}

void Engine::declickStaleVoices (const RenderSnapshot* snapshot) noexcept
{
    for (auto& slot : layerState)
        slot.fadeStale (snapshot);
}

// A voice counts as stale when isStale says that the snapshot no longer holds its sample.
void Engine::countLayerVoices (const RenderSnapshot* snapshot, int& sounding, int& stale) const noexcept
{
    sounding = 0;
    stale = 0;
    for (const auto& slot : layerState)
        for (const auto& v : slot.voices)
        {
            if (! v.active)
                continue;
            ++sounding;
            if (isStale (snapshot, v.sample))
                ++stale;
        }
}

int Engine::countGuideVoices() const noexcept
{
    int count = 0;
    for (const auto& v : guideVoices)
        count += v.active ? 1 : 0;
    return count;
}

void Engine::render (const float* inL, const float* inR, const float* sideL, const float* sideR,
                     float* outL, float* outR, int n, const Transport& transport,
                     const MidiEvent* midi, int midiCount, const ParamSnapshot& params,
                     const RenderSnapshot* snapshot, const ClipSnapshot* clip)
{
    // Writes nothing when the block is empty, prepare() has not sized the rings, or there is no
    // left output.
    if (n < 1 || guideRingL.empty() || outL == nullptr)
        return;
    // A mono input or sidechain is read as both channels.
    if (inR == nullptr)
        inR = inL;
    if (sideR == nullptr)
        sideR = sideL;
    if (midi == nullptr)
        midiCount = 0;
    midiCount = std::clamp (midiCount, 0, maxMidiEvents);

    // 1. Musical frame. A tempo that is not a number counts as 120 BPM, a position that is not
    //    finite as 0, so that nothing derived from them becomes NaN.
    frame.bpm = isFinite (transport.bpm) ? std::clamp (transport.bpm, 20.0, 400.0) : 120.0;
    frame.samplesPerBeat = sampleRate * 60.0 / frame.bpm;
    // Bars are counted in quarter-note beats: 6/8 gives 6 × 4 / 8 = 3.
    frame.beatsPerBar = (transport.numerator < 1 || transport.denominator < 1)
                            ? 4.0 : transport.numerator * 4.0 / transport.denominator;
    frame.position = isFinite (transport.ppq) ? std::clamp (transport.ppq, -maxBeats, maxBeats) : 0.0;
    frame.playing = transport.valid != 0 && transport.playing;
    tempo.store (frame.bpm);

    // 2. Block timing.
    const int64_t c = clock;
    // The timing is recorded at the block's first clock value, before the input loop advances the
    // clock.
    updateTiming (c, n);

    // 3. A new snapshot fades the voices whose sample it no longer holds.
    if (snapshot != currentSnapshot)
    {
        declickStaleVoices (snapshot);
        currentSnapshot = snapshot;
    }
    releaseOrphanedGuideVoices (params, snapshot);

    // 4. Stop.
    if (wasPlaying && ! frame.playing)
        handleStop (c);
    wasPlaying = frame.playing;

    // 5. Guide source and the clip's events of this block.
    frame.hasSidechain = sideL != nullptr;
    chooseGuideSource (params, clip, frame.hasSidechain);
    collectClipEvents (clip, n);

    // 6. Look-ahead spans.
    {
        // With 16 steps per bar a step is 0.25 beats. At 120 BPM and 48 kHz, 0.45 of a step is
        // 2700 samples, and the roll's 0.1125 beat is also 2700.
        const double stepBeats = snapshot != nullptr ? 4.0 / std::max (1, snapshot->stepsPerBar) : 0.25;
        const double samplesPerStep = stepBeats * frame.samplesPerBeat;
        frame.stepSpan = lookAheadSpan (0.45 * samplesPerStep);
        frame.rollSpan = lookAheadSpan (0.1125 * frame.samplesPerBeat);
    }

    beginMix (params);

    // 7. Input loop. Non-finite input is stored as silence so that no later reader of the
    //    rings (delayed track, guide voices, analysers) ever sees it.
    int midiIndex = 0, clipIndex = 0;
    for (int i = 0; i < n; ++i)
    {
        const int64_t p = clock;
        // The mask wraps the ever-rising clock into the ring.
        const auto at = (size_t) ((uint64_t) p & ringMask);
        const float l = inL != nullptr ? finiteOrZero (inL[i]) : 0.0f;
        const float r = inR != nullptr ? finiteOrZero (inR[i]) : 0.0f;
        guideRingL[at] = l;
        guideRingR[at] = r;

        // The beat of this sample is counted from the block's start position.
        const double beat = i / frame.samplesPerBeat + frame.position;
        const float mono = (l + r) * 0.5f;
        float sideMono = 0.0f;
        if (sideL != nullptr)
            sideMono = (finiteOrZero (sideL[i]) + finiteOrZero (sideR[i])) * 0.5f;

        // Guide work and due steps run on every sample; pattern, roll and fill work runs only
        // while the transport plays.
        guideSample (i, mono, sideMono, midi, midiCount, midiIndex, clipIndex, n, beat, params, snapshot);

        if (frame.playing)
        {
            patternSample (p, beat, params, snapshot);
            rollSample (p, beat, params);
            fillSample (p, beat, params, snapshot);
        }

        runDueSteps (p, params, snapshot);

        if (frame.playing)
            notePeak (guidePeaks, lastGuideBin, beat, std::abs (mono));

        // After the loop the clock stands at the block's start plus n, which renderChunks
        // subtracts back.
        clock += 1;
    }

    // 8. Output loop, after the next queued Complex note's seek.
    seekNextComplexStart (params, snapshot);
    renderChunks (n, params, snapshot, outL, outR);

    // 9. Report.
    report (params, snapshot);
}

void Engine::renderChunks (int n, const ParamSnapshot& params, const RenderSnapshot* snapshot,
                           float* outL, float* outR) noexcept
{
    // The block's first clock value.
    const int64_t c = clock - n;
    chunkCount = 0;
    float* layersL = scratch[4];
    float* layersR = scratch[5];
    float* ghostL = scratch[6];
    float* ghostR = scratch[7];

    int offset = 0;
    while (offset < n)
    {
        // Output runs latency samples behind the input clock, so each chunk renders the timeline
        // at that earlier time.
        const int64_t t = c + offset - latency;

        // Events due by this time are carried out before the chunk that follows them.
        while (! events.empty() && events.front().time <= t)
        {
            const auto event = events.popFront();
            carryOut (event, t, params, snapshot);
        }

        // A chunk stops short of the next pending event, but always spans at least one sample.
        int64_t length = std::min (maxChunk, n - offset);
        if (! events.empty())
            length = std::min (length, std::max ((int64_t) 1, events.front().time - t));

        BlockTiming chunkTiming;
        const auto* e = findTiming (t);
        // A chunk never crosses the end of a timing entry, so one tempo and position hold
        // throughout it.
        if (e != nullptr && e->start <= t)
        {
            chunkTiming = *e;
            if (t < e->start + e->length)
                length = std::min (length, e->start + e->length - t);
        }
        else
        {
            if (e != nullptr)
                length = std::min (length, std::max ((int64_t) 1, e->start - t));
            // Before the first recorded entry, a stopped frame at the current tempo is used, cut
            // short where that entry begins.
            chunkTiming = { t, 0, 0.0, frame.samplesPerBeat, 4.0, false };
        }

        // Slots limit chunk lengths only while this chunk's timing is playing.
        if (snapshot != nullptr && chunkTiming.playing)
            for (int slot = 0; slot < numSlots; ++slot)
                length = std::min (length, (int64_t) chunkLimit (slot, chunkTiming, t, params, snapshot));

        // At least one sample, so the loop always advances.
        const int len = (int) std::max ((int64_t) 1, length);
        // Every slot renders into the same pair of buffers, so they are cleared first.
        std::fill (layersL, layersL + len, 0.0f);
        std::fill (layersR, layersR + len, 0.0f);
        std::fill (ghostL, ghostL + len, 0.0f);
        std::fill (ghostR, ghostR + len, 0.0f);

        if (snapshot != nullptr)
            for (int slot = 0; slot < numSlots; ++slot)
                renderLayer (slot, t, len, chunkTiming, params, snapshot, layersL, layersR);
        renderGuideVoices (t, len, params, ghostL, ghostR);

        mixChunk (t, len, chunkTiming, params, layersL, layersR, ghostL, ghostR,
                  outL + offset, outR != nullptr ? outR + offset : nullptr);

        // Only the first chunkLogSize lengths are logged, but chunkCount keeps counting past them.
        if (chunkCount < chunkLogSize)
            chunkLog[(size_t) chunkCount] = len;
        ++chunkCount;
        offset += len;
    }
}

void Engine::report (const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept
{
    int sounding = 0, stale = 0;
    countLayerVoices (snapshot, sounding, stale);
    activeVoices.store (sounding + countGuideVoices());
    staleVoices.store (stale);
    songBeat.store (frame.position);
    playing.store (frame.playing);

    // A set key of 0 to 11 overrides the detected key: the root for major, root + 12 otherwise.
    // With scale 0 the detected key decides the mode, so key 9 with detected key 21 shows 21.
    const int root = std::min (params.key, 11);
    int key = detectedKey;
    if (root >= 0)
    {
        const bool major = params.scale == 2 || (params.scale == 0 && detectedKey >= 0 && detectedKey <= 11);
        key = major ? root : root + 12;
    }
    shownKey.store (key);
}
} // namespace pliven
