#pragma once

#include "FillProgram.h"
#include "LayerSlot.h"
#include "Pattern.h"

#include <array>
#include <cstdint>
#include <memory>

namespace pliven
{
struct SampleData;

/** The block's musical time, built on the stack for each block. The engine treats the
    transport as playing only when valid and playing are both set. */
struct Transport
{
    uint8_t valid = 0;
    bool playing = false;
    double ppq = 0.0;        // song position in quarter notes at the block start
    double bpm = 120.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
};

/** One note event of the block. */
struct MidiEvent
{
    int32_t samplePos = 0;   // sample offset in the block
    int32_t note = 0;
    float velocity = 0.0f;   // note-on velocity / 127, 0 for a note-off
    bool noteOn = false;
};

constexpr int maxMidiEvents = 512;
constexpr int maxSnapshotSlices = 128;
constexpr int minRegionFrames = 16;

/** One slot of a render snapshot. */
struct RenderLayer
{
    int32_t kind = 0;                          // 0 nothing, 1 a sample, 2 the track itself
    std::shared_ptr<SampleData> sample;        // set when kind is 1
    StepArray steps {};
    int32_t start = 0;                         // region start frame
    int32_t end = 0;                           // region end frame, at least start + 16
    int32_t sliceCount = 0;                    // valid entries of slices
    std::array<int32_t, maxSnapshotSlices> slices {};  // ascending, the first is start
    std::array<float, maxSnapshotSlices> slicePitch {}; // detected pitch per slice region, negative when none
    double loopBeats = 4.0;
    bool tempoLocked = false;
    float rootNote = 60.0f;
};

/** One immutable copy of the playable model, built off the audio thread and handed over
    by atomic pointer exchange. */
struct RenderSnapshot
{
    int32_t stepsPerBar = 16;
    int32_t length = 16;                       // 1..64
    std::array<RenderLayer, numSlots> layers {};
    FillProgram fill {};

    /** True when one of the five layers plays this sample: a voice playing any other is stale. */
    bool holds (const SampleData* sample) const noexcept
    {
        for (const auto& layer : layers)
            if (sample != nullptr && layer.sample.get() == sample)
                return true;
        return false;
    }
};

/** A voice's sample is stale when there is no snapshot or the snapshot no longer holds it. */
inline bool isStale (const RenderSnapshot* snapshot, const SampleData* sample) noexcept
{
    return snapshot == nullptr || ! snapshot->holds (sample);
}
} // namespace pliven
