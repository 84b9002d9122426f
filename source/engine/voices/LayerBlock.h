#pragma once

#include "ComplexVoice.h"
#include "EngineRecords.h"
#include "LayerVoice.h"
#include "ParamSnapshot.h"
#include "RenderSnapshot.h"
#include "TonesVoice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace pliven
{
struct SampleData;
struct Step;

/** What one slot plays with for one call: its parameters (made safe), its region of the
    snapshot's sample and the engine values it needs. Built by makeLayerContext. */
struct LayerContext
{
    int slot = 0;
    double rate = 48000.0;
    LayerParams params {};
    const RenderLayer* layer = nullptr;   // null without a snapshot
    const SampleData* sample = nullptr;   // the slot's sample (kind 1), else null
    int32_t start = 0, end = 0;           // the region, clamped into the sample
    int32_t sliceCount = 0;               // usable slices
    bool layersMode = true;
    int32_t songKey = -1;                 // the song's key for Key match, -1 unknown
    int32_t seed = 1;
    double stepsPerBar = 16.0;

    /** The slot holds a sample, is on, the page is LAYERS and the region has 16 frames. */
    bool playable() const noexcept
    {
        return sample != nullptr && params.on && layersMode && end - start >= minRegionFrames;
    }

    /** Slice frame i (the region start when there are no slices), kept inside the region. */
    int32_t sliceFrame (int i) const noexcept;
    /** End frame of slice i: the next slice's frame or the region end. */
    int32_t sliceEnd (int i) const noexcept;
    /** Detected pitch of slice i, -1 without slices. */
    float slicePitch (int i) const noexcept;
};

/** Parameters that no host value can turn into a non-finite output. */
LayerParams safeLayerParams (const LayerParams& raw) noexcept;

/** The song key the layers transpose to: the key parameter with its scale, or the detected key. */
int currentSongKey (const ParamSnapshot& params, int detectedKey) noexcept;

LayerContext makeLayerContext (int slot, const ParamSnapshot& params, const RenderSnapshot* snapshot,
                               double rate, int detectedKey) noexcept;

/** What renderLayer reports for the editor and the mix. */
struct LayerReport
{
    float playhead = -1.0f;   // play position in the region 0..1, -1 idle
    float level = 0.0f;       // the higher of the gate envelope and the loudest voice envelope
    bool sounded = false;     // a voice was active or the gate envelope was open
};

/** What a Chop or Hit note-on starts: its warp, region, transposition and slice. */
struct NoteStart
{
    int warp = 1;
    int64_t from = 0, to = 0;
    float pitch = 0.0f;
    float root = -1.0f;
    int32_t slice = -1;
};

/** One note-on or note-off a trigger schedules. */
struct PlannedNote
{
    int64_t time = 0;
    bool noteOn = true;
    int32_t noteId = -1;
    int32_t note = -1;
    int8_t stepPitch = 0;
    float velocity = 1.0f;
};

/** One layer slot of the engine: its eight voices and its play state. */
struct LayerBlock
{
    static constexpr int numVoices = 8;
    static constexpr int maxChunk = 256;
    static constexpr int maxTail = 1024;   // longest declick tail kept for a stolen voice
    static constexpr int maxPlannedNotes = 8;

    enum Play { playAuto = 0, playGate = 1, playChop = 2, playHit = 3 };
    enum Warp { warpAuto = 0, warpRepitch = 1, warpBeats = 2, warpTones = 3, warpComplex = 4, warpSlice = 5 };
    enum Order { orderInOrder = 0, orderSongPosition = 1, orderByNote = 2, orderRandom = 3 };

    std::array<LayerVoice, numVoices> voices {};
    int32_t held[8] = {};          // note identities holding the gate
    int32_t heldCount = 0;
    float gateEnv = 0.0f;
    float gateGain = 1.0f;
    float targetPitch = 0.0f, currentPitch = 0.0f;
    float root = -1.0f;
    bool started = false;
    uint32_t noteOnCount = 0;
    int64_t lastTriggerTime = longAgo;
    int64_t lastLoop = -1;
    int32_t lastSlice = -1;
    int32_t lastShift = -1;
    int32_t continuousVoice = -1;
    double freeBeat = 0.0;
    bool freeRunning = false;
    float filterState[4] = {};
    float level = -1.0f, tone = 0.0f, pan = 0.0f;

    // Declick tail of voices that were stolen while still sounding.
    int32_t tailLength = 0;
    float tailL[maxTail] = {}, tailR[maxTail] = {};

    // The slot's warp engines: Tones and Complex play one note at a time on each.
    std::array<TonesVoice, 2> tones {};
    std::array<ComplexVoice, 2> complexVoices {};
    double engineRate = 48000.0;

    // The slot's next Complex note, seeked ahead on a spare voice: a start's output seek is a
    // few spectral steps at once, milliseconds of work, more than a small block can spare. The
    // audio thread stages the start (one per block), the spare seeker's thread seeks it, and the
    // note's engine takes the spare's stretch object over. The effect knows its notes a latency
    // ahead and stages them; between notes, and in the instrument, which hears its notes only as
    // they come, a slot stages the note its settings play next (its sample, region, transposition
    // and formant are known before the note). A note unlike the spare's, or whose spare is still
    // the worker's, seeks on its own voice: it sounds the same, at the cost of the seek.
    struct ComplexStart
    {
        const SampleData* sample = nullptr;   // null: none
        int64_t from = 0, to = 0;             // the region
        float pitch = 0.0f, formant = 0.0f;   // what it starts at
        bool operator== (const ComplexStart&) const = default;
    };
    ComplexVoice spare;
    ComplexStart spareStart;   // the start the spare holds (or is being seeked for)

    /** Who has the spare: the audio thread, the worker (handed over, then seeking), or the
        audio thread again once the worker is done (ready). Released by the side that gives the
        spare away, acquired by the side that takes it. */
    enum SpareOwner : int { spareWithAudio, spareHandedOver, spareSeeking, spareReady };
    std::atomic<int> spareOwner { spareWithAudio };

    /** True while the worker has the spare; takes a ready spare back. Audio thread. */
    bool spareIsWorkers() noexcept;
    /** The worker's side: seeks a spare handed over; false when there was none. */
    bool seekHandedOverSpare() noexcept;
    int8_t lastStepPitch = 0;   // the step transposition of the slot's last note-on

    float warpTune = 0.0f, warpFormant = 0.0f;  // the slot's tune and formant for its engines

    // Scratch for one chunk.
    float slotL[maxChunk] = {}, slotR[maxChunk] = {};
    float contL[maxChunk] = {}, contR[maxChunk] = {};
    float engineL[maxChunk] = {}, engineR[maxChunk] = {};
    float gains[maxChunk] = {};

    /** Configures the Complex engines for a rate, their spectral steps at this phase of the
        interval between two (allocates: never on the audio thread). */
    void prepareEngines (double rate, double stepPhase);

    /** The idle state after a reset: voices off, gate closed, trackers unset, engines silent. */
    void resetToIdle (int declickLength) noexcept;

    //==============================================================================
    // Voices
    /** Play mode: the parameter, or the sample's default when Auto (1 Gate, 2 Chop, 3 Hit). */
    static int resolvePlay (const LayerContext& ctx) noexcept;
    /** The warp that actually plays the slot (1 Repitch .. 5 Slice). */
    static int effectiveWarp (const LayerContext& ctx, int play) noexcept;
    /** The warp a sound at this transposition plays: Slice plays the bank's copy when it is
        there, and plays through Tones or Complex while it is not (the bank still renders). */
    static int warpAtPitch (const LayerContext& ctx, int warp, float pitch) noexcept;
    float notePitch (const LayerContext& ctx, int note, float stepPitch, float rootIn, float& usedRoot) const noexcept;

    /** A voice for a new note: the first free one, else the quietest is stolen (its remaining
        sound goes into the declick tail). */
    int allocVoice (int type, double rate) noexcept;

    /** Starts a voice over frames from..to of the slot's sample; returns its index or -1 when
        the region is under 8 frames. A note's Tones or Complex engine starts with it; the Gate
        loop starts the engine of its continuous voice itself. */
    int startVoice (const LayerContext& ctx, int warp, int64_t from, int64_t to, float pitch, float rootIn,
                    float gain, int32_t noteId, bool continuous, double speed, int slice) noexcept;

    /** The Complex start a note plans, when it is one that can be seeked ahead (at its own
        pace); none otherwise. */
    static ComplexStart complexStartOf (const LayerContext& ctx, const NoteStart& start) noexcept;
    /** Stages the spare's start, blocks before its note, and hands it to the worker. */
    void seekAhead (const ComplexStart& start) noexcept;

    /** Adds n samples of a voice into l and r; returns false once the voice has ended. */
    bool renderVoice (LayerVoice& v, int n, float* l, float* r) noexcept;

    //==============================================================================
    // Play modes
    /** The note-ons and note-offs of one trigger (hit, note or step) of a sample slot; returns
        how many were written into out (at most maxPlannedNotes). nextId gives new identities. */
    template <typename NextId>
    int planTrigger (const LayerContext& ctx, int64_t time, int32_t noteId, int note, float strength,
                     const Step* step, double samplesPerStep, bool fromHit, NextId&& nextId,
                     PlannedNote* out) noexcept;

    /** The gate reference of a trigger at time: the time since the previous trigger (20 ms to
        2 s), or samplesPerStep after a pause of more than 4 s. The trigger becomes the previous one. */
    double takeGateReference (int64_t time, double samplesPerStep, double rate) noexcept
    {
        double reference;
        const int64_t since = time - lastTriggerTime;
        if (lastTriggerTime == longAgo || since > (int64_t) (4.0 * rate))
            reference = samplesPerStep;
        else
            reference = std::clamp ((double) since, 0.02 * rate, 2.0 * rate);
        lastTriggerTime = time;
        return reference;
    }

    /** A layer note-on at time T. timing is the song timing at T (may be null); historyNote is
        the guide's newest note not later than T (+3 ms), or -1. Returns true when the slot took
        the note (so it counts as sounding). */
    bool noteOn (const LayerContext& ctx, int note, int stepPitch, float velocity, int32_t noteId, int64_t T,
                 const BlockTiming* timing, int historyNote) noexcept;

    /** What the Chop or Hit note-on at T would start as the count-th note-on of the slot (the
        note is the guide's or history note already). */
    NoteStart planStart (const LayerContext& ctx, int play, int note, int stepPitch, int64_t T,
                         const BlockTiming* timing, uint32_t count) const noexcept;

    /** Releases the voices and the gate note of an identity. */
    void noteOff (int32_t noteId) noexcept;

    /** Adds the slot's n samples at output time t into the layers bus. */
    LayerReport render (const LayerContext& ctx, int64_t t, int n, const BlockTiming& timing,
                        float* busL, float* busR) noexcept;

    /** Samples to the next slice boundary of a tempo-locked slice player (1..256). */
    int chunkLimit (const LayerContext& ctx, const BlockTiming& timing, int64_t t) const noexcept;

    /** Fades every voice, closes the gate and clears the trackers (transport stop). */
    void fadeAll() noexcept;

    /** Declick-fades every voice whose sample the snapshot does not hold. */
    void fadeStale (const RenderSnapshot* snapshot) noexcept;

    int activeVoiceCount() const noexcept;

private:
    /** Where T falls in the loop (0..1) and the song beat there. */
    double loopPhase (const LayerContext& ctx, int64_t T, const BlockTiming* timing, double& beat,
                      bool& songPlaying) const noexcept;
    void mixEngine (int endAt, float* l, float* r) noexcept;
    void stealIntoTail (LayerVoice& victim) noexcept;
    void clearTrackers() noexcept;
    void runGateLoop (const LayerContext& ctx, int64_t t, int n, const BlockTiming& e, int warp,
                      float& playhead, bool& playheadSet) noexcept;
    void runContinuousLoop (const LayerContext& ctx, double B, const BlockTiming& e, int warp,
                            float& playhead) noexcept;
    void runSliceLoop (const LayerContext& ctx, double B, const BlockTiming& e, int warp, float& playhead) noexcept;
};

//==============================================================================
template <typename NextId>
int LayerBlock::planTrigger (const LayerContext& ctx, int64_t time, int32_t noteId, int note, float strength,
                             const Step* step, double samplesPerStep, bool fromHit, NextId&& nextId,
                             PlannedNote* out) noexcept
{
    const double rate = ctx.rate;
    if (! (samplesPerStep > 1.0) || ! (samplesPerStep < 1.0e9))
        samplesPerStep = 0.25 * 60.0 / 120.0 * rate;

    const double reference = takeGateReference (time, samplesPerStep, rate);

    int ratchets = 1, stepLength = 1, stepPitch = 0;
    float velocity = 1.0f;
    if (step != nullptr)
    {
        ratchets = step->ratchet < 1 ? 1 : (step->ratchet > 16 ? 16 : step->ratchet);
        stepLength = step->length < 1 ? 1 : step->length;
        stepPitch = step->pitch;
        velocity = step->velocity == step->velocity ? step->velocity : 1.0f;
    }
    if (! (strength == strength))
        strength = 1.0f;
    if (ratchets > maxPlannedNotes / 2)
        ratchets = maxPlannedNotes / 2;

    const int play = ctx.sample != nullptr ? resolvePlay (ctx) : (int) playHit;
    const float length = ctx.params.length;
    const bool oneShot = play == playHit && length >= 0.999f;
    const double minimumNote = 0.004 * rate;

    int count = 0;
    for (int i = 0; i < ratchets; ++i)
    {
        const double spacing = samplesPerStep * stepLength / ratchets;
        const int64_t ti = time + (int64_t) (i * spacing);
        PlannedNote on;
        on.time = ti;
        on.noteOn = true;
        on.note = note;
        on.stepPitch = (int8_t) stepPitch;
        on.velocity = velocity * strength * (i > 0 ? 0.8f : 1.0f);

        if (oneShot)
        {
            on.noteId = -1;
            out[count++] = on;
        }
        else if (fromHit && i == 0 && ratchets == 1)
        {
            on.noteId = noteId;
            out[count++] = on;
            if (length < 0.999f)
            {
                PlannedNote off;
                off.noteOn = false;
                off.noteId = noteId;
                off.time = ti + (int64_t) std::max ((double) length * reference, minimumNote);
                out[count++] = off;
            }
        }
        else
        {
            on.noteId = nextId();
            out[count++] = on;
            PlannedNote off;
            off.noteOn = false;
            off.noteId = on.noteId;
            off.time = ti + (int64_t) std::max ((double) length * spacing, minimumNote);
            out[count++] = off;
        }
    }
    return count;
}
} // namespace pliven
