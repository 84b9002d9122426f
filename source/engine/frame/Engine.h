#pragma once

#include "BandAnalyser.h"
#include "ClipSnapshot.h"
#include "EngineRecords.h"
#include "EventQueue.h"
#include "FillState.h"
#include "GuideVoice.h"
#include "LayerBlock.h"
#include "OnsetDetector.h"
#include "PeakBins.h"
#include "ParamSnapshot.h"
#include "PitchTracker.h"
#include "RenderSnapshot.h"
#include "SpareSeeker.h"
#include "SpscQueue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace pliven
{
/** The real-time engine: one fixed-size object without virtual functions, constructed in place
    inside the processor. Only prepare allocates (the two guide rings); render and everything it
    calls take no lock and allocate nothing.

    Two time bases run through it. The input clock counts every input sample since the last
    reset; the guide is analysed, hits are found and events are scheduled on it. The output is
    rendered latency samples later (output time = input clock - latency), so an event scheduled
    at the input-clock time of a hit sounds exactly when the delayed track reaches that hit. */
class Engine
{
public:
    static constexpr int numSlots = 5;
    static constexpr int maxChunk = 256;
    static constexpr int timingCapacity = 64;
    static constexpr int hitRingSize = 2049;
    static constexpr int learnRingSize = 513;
    static constexpr int peakBins = peakBinCount;
    static constexpr int maxPendingHits = 16;
    /** How long after its start a guide hit's band is judged, when the latency leaves that long
        and no other hit comes first: a kick's body has settled below 150 Hz by then. */
    static constexpr double bandWindowSeconds = 0.05;
    static constexpr int maxHeldNotes = 24;
    static constexpr int historySize = 64;
    static constexpr int numGuideVoices = 32;
    static constexpr int maxBlockClipEvents = 128;
    static constexpr int chunkLogSize = 64;
    static constexpr double minRate = 8000.0, maxRate = 768000.0;
    static constexpr double maxBeats = 1.0e12; // song positions are held within this

    enum GuideSource { guideAuto = 0, guideTrack = 1, guideMidi = 2, guideClip = 3, guideSidechain = 4 };
    enum Mode { modeLayers = 0, modeRoll = 1, modeFill = 2 };
    enum Trigger { trigFree = 0, trigGuide = 1, trigPattern = 2, trigPatternOnHits = 3, trigPatternInGaps = 4 };
    enum LearnWord { learnIdle = 0, learnArmed = 1, learnRecording = 2 };

    Engine();

    /** Sizes the guide rings and the slots' stretchers for the rate and sets the latency (effect: 0.08 s; instrument:
        none). A rate that is not positive counts as 48000 Hz; others are held to 8..768 kHz.
        maxBlockSize is not needed since the engine renders in chunks of its own. Returns what
        reset returns. Never call while render runs. */
    int prepare (double rate, int maxBlockSize, bool instrument);

    /** Clears clocks, rings, queues, voices and analysers; returns the previous count of stale
        voices. The LEARN words and the report rings are left alone. */
    int reset();

    /** Renders n output samples into outL and, when not null, outR. A null inL reads as
        silence, a null inR repeats inL; a null sideL means there is no side-chain and a null
        sideR repeats sideL. Input and output may share memory: the whole input is taken into
        the rings before the first output sample is written. Does nothing when n < 1 or before
        prepare. */
    void render (const float* inL, const float* inR, const float* sideL, const float* sideR,
                 float* outL, float* outR, int n, const Transport& transport,
                 const MidiEvent* midi, int midiCount, const ParamSnapshot& params,
                 const RenderSnapshot* snapshot, const ClipSnapshot* clip);

    /** The newest timing entry whose start is at or before time; the oldest entry when none
        is; null when the ring is empty. */
    const BlockTiming* findTiming (int64_t time) const noexcept;

    /** Queues one event in time order (after events of an equal time); dropped when full. */
    void pushEvent (const ScheduledEvent& event) noexcept;

    /** Writes one report into the hit ring (dropped when full). */
    void pushHitEvent (double beat, int kind, int lane, int note, float strength) noexcept;

    /** The next note identity (restarts at 1 once it would pass 1,000,000,000). */
    int32_t nextId() noexcept;

    //==============================================================================
    // LEARN words and report rings (the processor is the consumer)
    std::atomic<int32_t> learnState { learnIdle };
    std::atomic<bool> learnDone { false };
    SpscQueue<LearnCapture, learnRingSize> learnRing;
    SpscQueue<HitEvent, hitRingSize> hitRing;

    //==============================================================================
    // Display values, written by the audio thread and read whole by the editor
    float guidePeaks[peakBins] = {};
    float outputPeaks[peakBins] = {};
    std::atomic<double> songBeat { 0.0 };
    std::atomic<double> tempo { 120.0 };
    std::atomic<bool> playing { false };
    std::atomic<int32_t> shownKey { -1 };
    std::atomic<int32_t> activeVoices { 0 };
    std::atomic<int32_t> effectiveGuide { guideTrack };
    std::array<std::atomic<float>, numSlots> playhead {};
    std::array<std::atomic<float>, numSlots> layerLevel {};

    double sampleRate = 48000.0;
    int32_t latency = 3840;
    bool isInstrument = false;

    //==============================================================================
    // Render state. Public so that the voice, ROLL, FILL and mix code of the engine (and the
    // engine tests) reach it directly; nothing outside the engine writes it.
    std::vector<float> guideRingL, guideRingR;
    uint64_t ringMask = 0;
    int64_t clock = 0;

    std::array<BlockTiming, timingCapacity> timing {};
    int32_t timingHead = 0;     // next entry to write
    int32_t timingCount = 0;

    EventQueue events;

    std::array<OnsetDetector, 2> onsetDetector {};
    std::array<PitchTracker, 2> pitchTracker {};
    std::array<BandAnalyser, 2> bandAnalyser {};

    std::array<PendingHit, maxPendingHits> pendingHits {};
    int32_t pendingHitCount = 0;
    std::array<GuideGate, 2> gates {};
    std::array<HeldNote, maxHeldNotes> heldMidi {}, heldClip {};
    int32_t nextNoteId = 0;
    std::array<HitRecord, historySize> guideHits {};
    int32_t guideHitCount = 0, guideHitHead = 0;
    std::array<NoteRecord, historySize> noteHistory {};
    int32_t noteHistoryCount = 0;
    int64_t lastMidiNoteTime = longAgo;
    int64_t lastStep = -1, lastRollStep = -1;
    DelayedStepList delayedSteps;
    bool wasPlaying = false;
    int32_t learnStartStep = 0;
    std::array<GuideVoice, numGuideVoices> guideVoices {};
    int32_t fallbackNote = 60;
    float confidentPitches[historySize] = {};
    int32_t confidentCount = 0, confidentHead = 0;
    int32_t pitchCounter = 0, keyCounter = 0;
    std::array<LayerBlock, numSlots> layerState {};   // each slot with its Tones and Complex engines
    SpareSeeker spareSeeker { layerState };           // after the slots: it stops before they go
    const RenderSnapshot* currentSnapshot = nullptr;
    std::atomic<int32_t> staleVoices { 0 };
    FillState fillCurrent, fillPrevious;
    int32_t fillFade = 0, fillFadeLength = 256;
    float fillGateStep = 0.0f;   // the GATE operation's 1.5 ms smoothing per sample
    int64_t lastFillSegment = -1;
    int32_t detectedKey = -1;
    float keyChroma[12] = {};
    float mixSmoothed = 1.0f, drySmoothed = 1.0f;
    float dryEnvelope = 0.0f;
    float limiterGain = 1.0f;
    int64_t lastSoundTime = longAgo;
    int32_t lastGuideBin = -1, lastOutputBin = -1;
    float scratch[8][maxChunk] = {};

    //==============================================================================
    // Per-block values shared by the input loop and the chunk loop
    struct BlockFrame
    {
        double bpm = 120.0;
        double samplesPerBeat = 24000.0;
        double beatsPerBar = 4.0;
        double position = 0.0;     // song position at the block's first sample
        bool playing = false;
        int64_t stepSpan = 0;
        int64_t rollSpan = 0;
        int guideSource = guideTrack;
        bool hostNotesCount = false;
        bool hasSidechain = false;
    };
    BlockFrame frame;

    /** A clip note-on or note-off that falls into the current block. */
    struct BlockClipEvent
    {
        int32_t offset = 0;
        int32_t pitch = 60;
        float velocity = 0.0f;
        bool noteOn = false;
    };
    std::array<BlockClipEvent, maxBlockClipEvents> blockClipEvents {};
    int32_t blockClipCount = 0;

    /** The chunk lengths of the last block (the first chunkLogSize of them) and their number. */
    std::array<int32_t, chunkLogSize> chunkLog {};
    int32_t chunkCount = 0;

    //==============================================================================
    // Guide following
    void chooseGuideSource (const ParamSnapshot& params, const ClipSnapshot* clip, bool hasSidechain) noexcept;
    void collectClipEvents (const ClipSnapshot* clip, int n) noexcept;
    void guideSample (int i, float mono, float sideMono, const MidiEvent* midi, int midiCount, int& midiIndex,
                      int& clipIndex, int n, double beat, const ParamSnapshot& params,
                      const RenderSnapshot* snapshot) noexcept;
    void trackPitchAndKey (float mono, int64_t time) noexcept;
    /** Analyses one sample of an audio guide source; its hits are handled only while it is
        `followed`, but its analysers hear it always, so they never resume from a stale state. */
    void detectGuideHits (float mono, int64_t time, double beat, double samplesPerBeat, int source, bool followed,
                          const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept;
    void noteHit (int64_t time, int note, float strength, int band, int noteId, double beat, bool fromMidiInput,
                  const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept;
    void startHeldNote (std::array<HeldNote, maxHeldNotes>& held, int note, int32_t noteId) noexcept;
    void endHeldNote (std::array<HeldNote, maxHeldNotes>& held, int note, int64_t time) noexcept;
    /** The pitch of a guide source at a time, or -1 when the tracker had none. */
    float guidePitchAt (int source, int64_t time) const noexcept;

    //==============================================================================
    // Hits known to look-ahead decisions (gap steps, ROLL ghosts) from the moment they are
    // detected, not only once confirmed; and the source of the previous block, whose pending
    // hits are dropped when the followed source changes.
    std::array<int64_t, historySize> detectedOnsets {};
    int32_t detectedOnsetCount = 0, detectedOnsetHead = 0;
    int32_t followedSource = guideTrack;
    /** True when a guide hit or note lies within reach of time (either side, inclusive): the
        confirmed hits and notes, and audio hits as soon as they are detected. */
    bool guideHitNear (int64_t time, int64_t reach) const noexcept;
    /** How long after its time a look-ahead decision with this reach is made: the reach plus the
        longest an audio hit's detection trails its start, within the latency's room. */
    int64_t lookAheadSpan (double reach) const noexcept;
    /** Drops the pending hits and closes the gates of a source that is no longer followed. */
    void leaveGuideSource (int64_t time) noexcept;

    //==============================================================================
    // Step sequencing and the event queue
    void patternSample (int64_t time, double beat, const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept;
    void rollSample (int64_t time, double beat, const ParamSnapshot& params) noexcept;
    void runDueSteps (int64_t time, const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept;
    void handleStep (const DelayedStep& step, const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept;
    void carryOut (const ScheduledEvent& event, int64_t outputTime, const ParamSnapshot& params,
                   const RenderSnapshot* snapshot) noexcept;
    void fadeAll() noexcept;
    void handleStop (int64_t time) noexcept;
    /** Learn word changes at a pattern step boundary. */
    void learnStepBoundary (int64_t step, int index, int patternLength) noexcept;
    /** Ends a LEARN recording that is still running and reports it done. */
    void endLearnRecording() noexcept;

    //==============================================================================
    // Voices, ROLL, FILL and mix (their own files)
    void triggerLayer (int slot, int64_t time, int32_t noteId, int note, float strength, const Step* step,
                       double samplesPerStep, bool fromHit, const ParamSnapshot& params,
                       const RenderSnapshot* snapshot) noexcept;
    /** Free trigger with "Follow notes" on a self layer: starts its continuous voice, or
        re-pitches the one sounding. */
    void startTrackNote (int slot, int64_t time, int note, const ParamSnapshot& params) noexcept;
    void layerNoteOn (const ScheduledEvent& event, int64_t time, const ParamSnapshot& params,
                      const RenderSnapshot* snapshot) noexcept;
    void layerNoteOff (int slot, int32_t noteId) noexcept;
    /** The guide's newest note at or before time (+3 ms), or -1: what a note-on without a
        note of its own follows. */
    int historyNoteAt (int64_t time) const noexcept;
    /** Stages one slot's spare per block for the spare seeker: the soonest Complex note not
        staged yet, queued or foreseen. */
    void seekNextComplexStart (const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept;
    /** The start of a slot's first queued Complex note-on or, with none queued, of the note its
        settings play next; none when its next note is not a Complex one. */
    LayerBlock::ComplexStart nextComplexStart (int slot, const ParamSnapshot& params, const RenderSnapshot* snapshot,
                                               int64_t& time) noexcept;
    void startGuideVoice (const ScheduledEvent& event, int64_t outputTime) noexcept;
    void handleRollStep (const DelayedStep& step, const ParamSnapshot& params) noexcept;
    void fillSample (int64_t time, double beat, const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept;
    void startFillSegment (const ScheduledEvent& event, int64_t outputTime) noexcept;

    // Guide voices: the track replayed from the guide rings (self layers and ROLL ghosts)
    /** The self-layer branch of triggerLayer: Gate, Chop and Hit replays of the track. */
    void triggerTrackLayer (int slot, int64_t time, int32_t noteId, int note, float strength, const Step* step,
                            double samplesPerStep, bool fromHit, const ParamSnapshot& params) noexcept;
    /** Queues a one-shot replay of a guide hit: attack 1 ms, hold 0.55 x decay, the rest released. */
    void scheduleGuideVoice (int layer, int64_t time, const HitRecord& source, float pitch, float gain, float pan,
                             float toneHz, float decay, bool reverse, bool plainRead) noexcept;
    /** The newest guide hit at or before notAfter and not before earliest; false when none. */
    bool newestGuideHit (int64_t notAfter, int64_t earliest, HitRecord& found) const noexcept;
    /** Releases the held guide voices of layers that no longer replay the track that way. */
    void releaseOrphanedGuideVoices (const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept;
    /** The newest ring position a cubic read may use: three behind the input clock. */
    double newestReadable() const noexcept { return (double) (clock - 3); }
    /** Catmull-Rom read of both guide rings at an input-clock position. */
    void readGuide (double position, float& l, float& r) const noexcept;
    /** Two-tap pitch shift of the guide rings around a position that advances in real time. */
    void readGuideShifted (double position, double ratio, double& phase, int window, float& l, float& r) const noexcept;

    // FILL
    /** One output sample of a FILL segment (advances the segment's own filter, gate and shifter). */
    void renderFill (FillState& state, int64_t outputTime, float& l, float& r) noexcept;
    /** The chunk's FILL bus: the track with the current segment (and the fading one) at their amounts. */
    void renderFillChunk (int64_t outputTime, int n, float* fillL, float* fillR) noexcept;
    int chunkLimit (int slot, const BlockTiming& timing, int64_t outputTime, const ParamSnapshot& params,
                    const RenderSnapshot* snapshot) noexcept;
    void renderLayer (int slot, int64_t outputTime, int n, const BlockTiming& timing, const ParamSnapshot& params,
                      const RenderSnapshot* snapshot, float* layersL, float* layersR) noexcept;
    void renderGuideVoices (int64_t outputTime, int n, const ParamSnapshot& params, float* ghostL, float* ghostR) noexcept;
    void beginMix (const ParamSnapshot& params) noexcept;
    void mixChunk (int64_t outputTime, int n, const BlockTiming& timing, const ParamSnapshot& params,
                   const float* layersL, const float* layersR, const float* ghostL, const float* ghostR,
                   float* outL, float* outR) noexcept;

    //==============================================================================
    /** Sounding layer voices, and those whose sample the snapshot lacks. */
    void countLayerVoices (const RenderSnapshot* snapshot, int& sounding, int& stale) const noexcept;
    int countGuideVoices() const noexcept;

private:
    void updateTiming (int64_t start, int n) noexcept;
    void renderChunks (int n, const ParamSnapshot& params, const RenderSnapshot* snapshot,
                       float* outL, float* outR) noexcept;
    void report (const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept;
    void declickStaleVoices (const RenderSnapshot* snapshot) noexcept;
};
} // namespace pliven
