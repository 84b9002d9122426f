// Any bytes as a stored PROGRAM tree (the binary value-tree format of states and presets): the
// checked stream reader and the PROGRAM reader never crash or hang and gives a model within every field's range, which writes and reads
// back to the same tree.

#include "FuzzSeeds.h"
#include "ProgramTree.h"
#include "ValueTreeReader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Prints the failed condition with its line, then aborts so libFuzzer keeps the input.
void fail (const char* condition, int line)
{
    std::fprintf (stderr, "%s:%d: %s does not hold\n", __FILE__, line, condition);
    std::abort();
}

#define check(condition) ((condition) ? (void) 0 : fail (#condition, __LINE__))

// A short name for std::isfinite, used in the long conditions below.
bool finite (double value) { return std::isfinite (value); }

// These are the ranges that readProgramTree must keep for any input. The clip notes may go up to
// pitch 128, and the seed below uses that value.
void checkModel (const pliven::ProgramModel& model)
{
    check (model.pattern.stepsPerBar >= 4 && model.pattern.stepsPerBar <= 32);
    check (model.pattern.length >= 1 && model.pattern.length <= 64);
    for (const auto& layer : model.layers)
    {
        check (layer.source >= 0 && layer.source <= 2 && layer.sliceMode >= 0 && layer.sliceMode <= 6);
        check (layer.sliceSense >= 0.0f && layer.sliceSense <= 1.0f && finite (layer.bars));
        // With false as the second argument, the reader leaves each layer's region and slices
        // unset in the model. The stored regions come back separately in read.stored and are
        // applied below.
        check (layer.start == 0 && layer.end == 0 && layer.slices.empty());
        for (const auto& step : layer.steps)
            check (step.length >= 1 && step.length <= 16 && step.ratchet >= 1 && step.ratchet <= 4
                   && step.velocity >= 0.05f && step.velocity <= 1.0f && step.pitch >= -24 && step.pitch <= 24);
    }
    check (model.fill.count >= 1 && model.fill.count <= 16);
    for (const auto& segment : model.fill.segments)
        check (segment.op <= 11 && finite (segment.a) && finite (segment.b));
    check (model.recipe.count >= 0 && model.recipe.count <= 4);
    for (const auto& rule : model.recipe.rules)
        check (finite (rule.prob) && finite (rule.level) && finite (rule.tone) && finite (rule.decay) && finite (rule.pan));
    check (model.clip.length >= 0.25 && model.clip.length <= 4096.0 && model.clip.notes.size() <= 1024);
    for (const auto& note : model.clip.notes)
        check (finite (note.beat) && finite (note.duration) && note.duration > 0.0 && note.pitch >= 0
               && note.pitch <= 128 && note.velocity >= 0.01f && note.velocity <= 1.0f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = pliven::readValueTree (data, size);
    const auto read = pliven::readProgramTree (tree, false);
    checkModel (read.model);
    // The rate scale must be finite for every stored rate the reader returns, including a zero or
    // missing rate.
    check (std::isfinite (pliven::programRateScale (read.storedRate, 48000.0)));

    // Each stored region is applied to a copy of its layer against a 1000-frame length. The result
    // must lie inside it, with a non-empty region and every slice below 1000.
    for (size_t slot = 0; slot < read.stored.size(); ++slot)
    {
        auto layer = read.model.layers[slot];
        pliven::applyStoredRegion (layer, read.stored[slot], 1000, pliven::programRateScale (read.storedRate, 48000.0));
        check (layer.start >= 0 && layer.start < 1000 && layer.end > layer.start && layer.end <= 1000);
        for (const auto slice : layer.slices)
            check (slice >= 0 && slice < 1000);
    }

    // What the reader gives is a fixed point: written and read again it stays the same.
    const std::array<pliven::SampleReference, pliven::numSlots> none {};
    // The model is written at 48000 Hz with all sample references left at their defaults.
    const auto written = pliven::writeProgramTree (read.model, 48000.0, none);
    const auto again = pliven::readProgramTree (written, false);
    // Only the second write must equal the first. The first read may change the input tree, but
    // one read and write after it must give nothing new.
    check (pliven::writeProgramTree (again.model, 48000.0, none).isEquivalentTo (written));
    return 0;
}

// A valid model written at 44100 Hz, so reading it in the fuzz target gives a stored rate
// different from 48000.
PLIVEN_FUZZ_SEEDS (programSeeds)
{
    pliven::ProgramModel model;
    model.pattern = { 12, 48 };
    model.layers[0].source = pliven::sourceSample;
    model.layers[0].name = "kick";
    model.layers[0].start = 100;
    model.layers[0].end = 900;
    model.layers[0].slices = { 100, 300, 500 };
    model.layers[0].steps[3] = { 1, 4, 2, 0.5f, -7 };
    model.layers[1].source = pliven::sourceTrack;
    model.layers[1].name = "TRACK";
    model.layers[2].source = pliven::sourceSample;
    model.layers[2].path = "/gone/loop.wav";
    model.fill.count = 3;
    model.fill.segments[1] = { 5, 0.25f, -3.0f };
    model.recipe.count = 2;
    model.clip.notes = { { 0.0, 1.0, 0.8f, 60, 1 }, { 2.5, 0.5, 0.3f, 128, 1 } };
    model.clip.length = 8.0;

    std::array<pliven::SampleReference, pliven::numSlots> samples {};
    const juce::MemoryBlock audio ("fLaC-not-really-audio-but-binary", 32);
    // The first slot gets a sample reference that points at an embedded block of bytes.
    samples[0] = { true, "0123456789abcdef0123456789abcdef", "/samples/kick.wav", &audio };

    juce::MemoryOutputStream out;
    pliven::writeProgramTree (model, 44100.0, samples).writeToStream (out);
    seeds.emplace_back ((const uint8_t*) out.getData(), (const uint8_t*) out.getData() + out.getDataSize());

    // A tree with a LANE child and values out of range: 99 as the fill count, a NaN clip length,
    // and a steps string with empty fields, nan and -99, all of which the reader must bring into
    // range.
    juce::ValueTree legacy ("PROGRAM");
    legacy.appendChild (juce::ValueTree ("LANE", { { "steps", "1:2:3:0.5:4,1,,0:99:-5:nan:-99" } }), nullptr);
    legacy.appendChild (juce::ValueTree ("FILL", { { "count", 99 } }), nullptr);
    legacy.appendChild (juce::ValueTree ("CLIP", { { "length", std::nan ("") } }), nullptr);
    juce::MemoryOutputStream legacyOut;
    legacy.writeToStream (legacyOut);
    seeds.emplace_back ((const uint8_t*) legacyOut.getData(), (const uint8_t*) legacyOut.getData() + legacyOut.getDataSize());
}
