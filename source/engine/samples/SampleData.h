#pragma once

#include "TransposedCopies.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace pliven
{
/** Points in the waveform overview that the detail panel draws. */
constexpr int overviewPoints = 1400;

/** One decoded, resampled and analysed sound. Made by createSampleData (and the decoders
    around it), completely filled by the loading thread and never changed once it has been
    handed out, except that its pitch-shift bank fills in afterwards, copy by copy (the bank
    renders for seconds, and the sample plays meanwhile); shared by reference count between the
    model, the undo history, the render snapshots, the voices and the editor. A dropped file's
    bank starts while the loading thread still adds the FLAC copy, path and hash: the bank
    reads only the audio and the analysis, which are final by then.

    Invariants of every sample that leaves the pipeline: left and right hold exactly `frames`
    values, frames >= 8; onsets, onsetStrengths and onsetEnds have equal lengths and onsets
    rise; overviewMin and overviewMax hold 1400 values with overviewMin[i] <= 0 <= overviewMax[i]. */
struct SampleData
{
    juce::String name;              // file name without extension, or the caller's name
    juce::String path;              // full path of the source file; empty for built-in sounds
    juce::String hash;              // MD5 of the file (32 lower-case hex digits) or "builtin:" + index
    juce::MemoryBlock flacCopy;     // FLAC stream of the decoded source (sources up to 30 s)
    double sourceRate = 48000.0;    // rate of the source, Hz
    double rate = 48000.0;          // rate of the held audio (the host rate at load time), Hz
    int32_t frames = 0;
    std::vector<float> left, right; // a mono source has two identical channels

    std::vector<int32_t> onsets;        // onset frames, rising
    std::vector<float> onsetStrengths;  // 0.1..1 per onset
    std::vector<int32_t> onsetEnds;     // end frame of each onset's sound
    int32_t pitchHop = 240;             // frames per pitch-track entry
    std::vector<float> pitchTrack;      // MIDI pitch per entry, -1 unvoiced
    std::vector<int32_t> pitchMarks;    // grain marks for the Tones warp
    std::vector<uint8_t> markVoiced;    // 1 where a mark lies in a voiced stretch
    float rootPitch = -1.0f;            // MIDI note (fractional), -1 unpitched
    int32_t key = -1;                   // 0..11 major, 12..23 minor, -1 none
    float keyConfidence = 0.0f;
    float voicedRatio = 0.0f;           // voiced share of the loud pitch frames
    double bpm = 0.0;                   // tempo implied by bars, 0 when none
    double bars = 0.0;                  // length in bars of 4/4, 0 when none was found
    bool oneShot = false;
    bool beatLoop = false;
    bool tonal = false;
    bool builtin = false;
    int32_t defaultWarp = 1;            // 1 Repitch, 2 Beats, 3 Tones, 4 Complex, 5 Slice
    int32_t defaultPlay = 3;            // 1 Gate, 3 Hit
    float peak = 0.0f;                  // largest absolute value of either channel

    TransposedCopies shiftBank;         // copies at -7..+7 semitones, as far as they are rendered

    std::vector<float> overviewMin, overviewMax; // 1400 bins of the mono mix
};
} // namespace pliven
