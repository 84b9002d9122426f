#pragma once

#include "FillProgram.h"
#include "GuideClip.h"
#include "LayerSlot.h"
#include "Pattern.h"
#include "Recipe.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <vector>

// The PROGRAM tree: the whole model (five slots, pattern, fill program, LEARN recipe, guide
// clip) as a value tree. A saved state carries it with the samples' compressed audio; every
// undo step keeps it without audio. These functions only turn records into a tree and back;
// finding the samples a tree names is the processor's business (ProgramAccess.cpp).
namespace pliven
{
/** The records a PROGRAM tree describes. */
struct ProgramModel
{
    std::array<LayerSlot, numSlots> layers {};
    Pattern pattern;
    FillProgram fill;
    Recipe recipe;
    GuideClip clip;
};

/** How a written LAYER names the sample its slot holds. */
struct SampleReference
{
    bool present = false;                    // the slot holds a sample
    juce::String hash, path;
    const juce::MemoryBlock* audio = nullptr; // compressed copy to embed, or none
};

/** What a read LAYER says about its sample and region, before the sample is found. */
struct StoredSample
{
    juce::String hash, path;
    juce::var audio;              // the embedded copy (a binary var), void when there is none
    double start = 0.0, end = 0.0; // stored frames, at the stored rate
    std::vector<double> slices;   // stored frames, in stored order
};

/** A PROGRAM tree read back: every number clamped to its field's range. Layers with source 1
    carry no sample yet (their `sample` is null and start, end and slices are 0 and empty);
    `stored` tells the caller which sample to find and where its region lies. */
struct ProgramRead
{
    ProgramModel model;
    std::array<StoredSample, numSlots> stored;
    double storedRate = 0.0;      // the "rate" property, 0 when absent or not a usable number
};

constexpr int maxStoredSlices = 65536;

juce::ValueTree writeProgramTree (const ProgramModel& model, double rate,
                                  const std::array<SampleReference, numSlots>& samples);

/** Reads a PROGRAM tree. In the instrument build a layer stored as the track itself is empty. */
ProgramRead readProgramTree (const juce::ValueTree& program, bool instrument);

/** The factor that takes stored frames to the current rate: current / stored when the stored
    rate is above 1000 Hz, else 1 (absent treated as the current rate). */
double programRateScale (double storedRate, double currentRate);

/** Gives a layer that now holds a sample of `frames` frames its stored region and slices,
    scaled and clamped; a region of 8 frames or less becomes the whole sample. */
void applyStoredRegion (LayerSlot& layer, const StoredSample& stored, int frames, double scale);

/** The 64 steps as "on:length:ratchet:velocity:pitch" joined by ",". */
juce::String stepsToText (const StepArray& steps);

/** Reads a steps text: missing steps and fields take the defaults and clamps of a step. */
void stepsFromText (const juce::String& text, StepArray& steps);
} // namespace pliven
