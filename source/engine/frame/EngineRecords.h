#pragma once

#include <cstdint>

namespace pliven
{
/** Musical timing of a run of input samples: one entry of the engine's timing ring. */
struct BlockTiming
{
    int64_t start = 0;            // input clock of the first sample
    int64_t length = 0;           // samples
    double beat = 0.0;            // song position at start
    double samplesPerBeat = 24000.0;
    double beatsPerBar = 4.0;
    bool playing = false;
};

/** One report of the engine for the editor's hit history. */
struct HitEvent
{
    double beat = 0.0;
    uint8_t kind = 0;    // 0 guide hit or note, 1 layer on a hit or step, 2 gap step or ROLL ghost, 4 FILL segment
    uint8_t lane = 0;    // band, layer or FILL operation
    int8_t note = 0;     // MIDI note, step pitch offset or segment index, -127..127
    uint8_t reserved = 0;
    float strength = 0.0f;
};

enum HitEventKind : uint8_t { hitGuide = 0, hitLayer = 1, hitGap = 2, hitFill = 4 };

/** One capture of a LEARN take. */
struct LearnCapture
{
    int32_t step = 0;        // pattern step counted from the start of the take
    float strength = 0.0f;
    float note = -1.0f;      // MIDI note, -1 none
    bool fromMidiInput = false;
};

/** An audio guide hit waiting for its band and its confirmation. */
struct PendingHit
{
    int64_t onset = 0;
    int64_t bandTime = 0;   // when its band is judged, unless the next hit comes first
    int64_t dueTime = 0;
    int32_t noteId = -1;
    float strength = 0.0f;
    int32_t band = -1;     // -1 undecided, 1 low, 2 mid, 3 high
    uint8_t source = 0;    // 0 track, 1 side-chain
};

/** The open guide note of one audio source. */
struct GuideGate
{
    bool open = false;
    int32_t noteId = -1;
    int64_t lastHit = 0;
    float peak = 0.0f;
};

/** A note held from the host's MIDI or from the guide clip; note -1 marks a free slot. */
struct HeldNote
{
    int32_t note = -1;
    int32_t noteId = -1;
};

/** One entry of the guide hit history. */
struct HitRecord
{
    int64_t time = 0;
    float strength = 0.0f;
};

/** One entry of the guide note history. */
struct NoteRecord
{
    int64_t time = 0;
    int32_t note = 0;
};

/** A pattern step or ROLL sixteenth waiting for its look-ahead decision. */
struct DelayedStep
{
    int64_t stepTime = 0;
    int64_t dueTime = 0;
    int32_t index = 0;   // pattern index, or ROLL sixteenth 0..15
    int32_t kind = 0;    // 0 pattern step, 1 ROLL sixteenth
    double beat = 0.0;
};

enum DelayedStepKind : int32_t { delayedPatternStep = 0, delayedRollStep = 1 };

constexpr int64_t longAgo = -100'000'000'000LL;

// The host's song position reaches us summed block by block in floating point, so a sample that
// lies exactly on a step, sixteenth or beat boundary can read a hair before it. A billionth of a
// step is far above that rounding and far below one sample (a step of 2.3 million samples, 20 BPM
// at 768 kHz, moves by 0.002 samples), so such a sample lands on its boundary.
constexpr double boundaryTolerance = 1.0e-9;
} // namespace pliven
