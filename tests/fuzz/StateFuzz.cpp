// Any bytes as a saved state: the processor's state reader never crashes, never hangs, never
// makes one allocation above 256 MiB (the largest block it accepts), leaves a model and
// parameters that are finite and in range, and what it restored saves and restores to the
// same block.

#include "FlacCopy.h"
#include "FuzzSeeds.h"
#include "PlivenProcessor.h"
#include "SampleData.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Prints what failed under a short label and aborts.
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzz: %s\n", what);
        std::abort();
    }
}

// The JUCE initialiser is declared before the processor, so it is built first and destroyed last.
struct Harness
{
    juce::ScopedJuceInitialiser_GUI init;
    std::unique_ptr<PlivenProcessor> processor { new PlivenProcessor (0, 0) };
};

// Made once and never destroyed: the framework's own statics may be gone by the time a
// function-local static would be destroyed at exit. A global pointer keeps it reachable.
Harness* harness = nullptr;

// Makes the harness on the first call. Both the fuzz target and the seed maker use this one shared
// processor.
PlivenProcessor& processor()
{
    if (harness == nullptr)
        harness = new Harness();
    return *harness->processor;
}

juce::MemoryBlock stateOf (PlivenProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Reads the restored state back through the processor's own accessors and checks the same ranges
// as the program-tree fuzz target. When a layer has a sample, its region must also hold more than
// 8 frames and fit within the sample.
void checkModel (PlivenProcessor& p)
{
    const auto pattern = p.getPattern();
    check (pattern.stepsPerBar >= 4 && pattern.stepsPerBar <= 32 && pattern.length >= 1 && pattern.length <= 64, "pattern");
    for (int slot = 0; slot < pliven::numSlots; ++slot)
    {
        const auto layer = p.copyLayer (slot);
        check (layer.source >= 0 && layer.source <= 2 && layer.sliceMode >= 0 && layer.sliceMode <= 6, "layer kind");
        check (layer.sliceSense >= 0.0f && layer.sliceSense <= 1.0f && std::isfinite (layer.bars), "layer numbers");
        // With no sample, frames is 0 and a slice only has to be non-negative.
        const int frames = layer.sample != nullptr ? layer.sample->frames : 0;
        if (layer.sample != nullptr)
            check (layer.start >= 0 && layer.start < frames && layer.end > layer.start + 8 && layer.end <= frames, "region");
        for (const auto slice : layer.slices)
            check (slice >= 0 && (frames == 0 || slice < frames), "slice");
        for (const auto& step : layer.steps)
            check (step.length >= 1 && step.length <= 16 && step.ratchet >= 1 && step.ratchet <= 4 && step.velocity >= 0.05f
                       && step.velocity <= 1.0f && step.pitch >= -24 && step.pitch <= 24,
                   "step");
    }
    const auto fill = p.getFillProgram();
    check (fill.count >= 1 && fill.count <= 16, "fill count");
    for (const auto& segment : fill.segments)
        check (segment.op <= 11 && std::isfinite (segment.a) && std::isfinite (segment.b), "fill segment");
    const auto recipe = p.getRecipe();
    check (recipe.count >= 0 && recipe.count <= 4, "recipe count");
    for (const auto& rule : recipe.rules)
        check (std::isfinite (rule.prob) && std::isfinite (rule.level) && std::isfinite (rule.tone) && std::isfinite (rule.decay)
                   && std::isfinite (rule.pan),
               "rule");
    const auto clip = p.getGuideClip();
    check (clip.length >= 0.25 && clip.length <= 4096.0 && clip.notes.size() <= 1024, "clip");
    for (const auto& note : clip.notes)
        check (std::isfinite (note.beat) && std::isfinite (note.duration) && note.duration > 0.0 && note.pitch >= 0
                   && note.pitch <= 128 && note.velocity >= 0.01f && note.velocity <= 1.0f,
               "note");

    // Only ranged parameters are checked, and their values must lie inside the unnormalised range.
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            const float value = p.getParamValue (ranged->getParameterID());
            const auto& range = ranged->getNormalisableRange();
            check (std::isfinite (value) && value >= range.start && value <= range.end, "parameter");
        }
}

/** What was restored is a fixed point: saved and restored again it saves the same block. */
void checkFixedPoint (PlivenProcessor& p)
{
    // Saves, restores what was saved, and saves again, and the two blocks must be byte for byte
    // equal.
    const auto saved = stateOf (p);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    check (stateOf (p) == saved, "the restored state does not save and restore to itself");
}

juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// Copies the block's bytes into a new seed.
void addSeed (plivenfuzz::Seeds& seeds, const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    seeds.emplace_back (bytes, bytes + block.getSize());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    // setStateInformation takes an int, so sizes above 0x7fffffff are cut to that value.
    p.setStateInformation (data, (int) std::min<size_t> (size, 0x7fffffff));
    checkModel (p);

    checkFixedPoint (p);

    // The same bytes as the embedded compressed copy of a layer's sample (no hash, so the cache
    // never answers for it).
    if (size > 32)
    {
        // The raw bytes go in as the audio of a layer in a version 3 state with no hash. Its end
        // of 100000 frames can lie past the decoded length, so the region must be brought back
        // inside it. Inputs of 32 bytes or fewer skip this pass.
        juce::ValueTree program ("PROGRAM", { { "rate", 48000.0 } });
        program.appendChild (juce::ValueTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", "fuzz" }, { "path", "/nowhere/fuzz.wav" },
                                                         { "audio", juce::var (juce::MemoryBlock (data, size)) }, { "start", 10 }, { "end", 100000 } }),
                             nullptr);
        const auto block = blockOf (juce::ValueTree ("PLIVEN_STATE", { { "version", 3 } }, { program }));
        p.setStateInformation (block.getData(), (int) block.getSize());
        checkModel (p);
        checkFixedPoint (p);
    }
    return 0;
}

// The seeds come from the same processor as the fuzz target, and the first seed is its state
// before anything is restored.
PLIVEN_FUZZ_SEEDS (stateSeeds)
{
    auto& p = processor();
    addSeed (seeds, stateOf (p)); // the default state

    // A state with an embedded sample, a missing file, a track layer, notes and odd settings.
    const int frames = 12000;
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        // A loud burst of 200 frames at 0.8 starts every 3000 frames (at 0, 3000, 6000 and 9000),
        // with 0.05 in between. The right channel is the left one inverted.
        const float v = (i % 3000 < 200 ? 0.8f : 0.05f) * std::sin ((float) i * 0.05f);
        audio.setSample (0, i, v);
        audio.setSample (1, i, -v);
    }
    // The program is stored at 44100 Hz while the embedded audio is encoded at 24000 Hz, so the
    // two rates differ.
    juce::ValueTree program ("PROGRAM", { { "stepsPerBar", 12 }, { "length", 24 }, { "rate", 44100.0 } });
    program.appendChild (juce::ValueTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", "hit" }, { "hash", "fuzz-seed-sample" },
                                                     { "path", "/nowhere/hit.wav" }, { "audio", juce::var (pliven::encodeFlac (audio, 24000.0)) },
                                                     { "start", 100 }, { "end", 9000 }, { "bars", 0.0 }, { "root", -1 },
                                                     { "sliceMode", 5 }, { "sliceSense", 0.6 }, { "slices", "100,2000,4000" },
                                                     { "steps", "1:2:1:0.800:0,0:1:1:0.800:0,1:1:4:0.500:-12" } }),
                         nullptr);
    // This layer names a file that is not there and has no embedded audio.
    program.appendChild (juce::ValueTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", "gone" }, { "path", "/nowhere/gone.wav" } }), nullptr);
    // Source 2 with no path or audio.
    program.appendChild (juce::ValueTree ("LAYER", { { "source", 2 }, { "builtin", -1 }, { "name", "TRACK" } }), nullptr);
    program.appendChild (juce::ValueTree ("FILL", { { "count", 2 } }, { juce::ValueTree ("SEG", { { "op", 3 }, { "a", 0.5 }, { "b", -1.0 } }) }), nullptr);
    program.appendChild (juce::ValueTree ("RECIPE", { { "count", 1 } }, { juce::ValueTree ("RULE", { { "semis", 12 }, { "prob", 0.5 } }) }), nullptr);
    program.appendChild (juce::ValueTree ("CLIP", { { "length", 8.0 }, { "name", "clip" } },
                                          { juce::ValueTree ("NOTE", { { "beat", 1.0 }, { "duration", 0.5 }, { "pitch", 60 }, { "velocity", 0.9 } }) }),
                         nullptr);
    juce::ValueTree root ("PLIVEN_STATE", { { "version", 3 }, { "preset", "Seed" }, { "userPreset", true }, { "factory", 0 } });
    juce::ValueTree params ("PARAMS");
    params.appendChild (juce::ValueTree ("PARAM", { { "id", "swing" }, { "value", 0.3 } }), nullptr);
    // A parameter value given as -3.0, so its range has to be checked on restore.
    params.appendChild (juce::ValueTree ("PARAM", { { "id", "l1level" }, { "value", -3.0 } }), nullptr);
    root.appendChild (params, nullptr);
    root.appendChild (program, nullptr);
    addSeed (seeds, blockOf (root));
    // The compressed audio is also added alone, which feeds the fuzz target's second pass, where
    // an input is embedded as a layer's audio.
    addSeed (seeds, pliven::encodeFlac (audio, 24000.0)); // as a compressed copy

    // The same restored and saved again: what a host keeps.
    p.setStateInformation (seeds.back().data(), (int) seeds.back().size());
    addSeed (seeds, stateOf (p));

    // Version 2 with lanes and old parameters, and version 1.
    juce::ValueTree old ("PLIVEN_STATE", { { "version", 2 } });
    juce::ValueTree oldParams ("PARAMS");
    // A version 2 state with parameter IDs that the current state does not write.
    for (const auto& [id, value] : { std::pair { "mode", 1.0 }, std::pair { "mix", 0.4 }, std::pair { "depth", 0.5 }, std::pair { "mSource", 2.0 } })
        oldParams.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    old.appendChild (oldParams, nullptr);
    juce::ValueTree oldProgram ("PROGRAM");
    oldProgram.appendChild (juce::ValueTree ("LANE", { { "steps", "1,0,1,0" }, { "on", true }, { "semis", 5 }, { "level", 0.5 }, { "trigger", 1 } }), nullptr);
    old.appendChild (oldProgram, nullptr);
    addSeed (seeds, blockOf (old));
    // A version 1 state with no children at all.
    addSeed (seeds, blockOf (juce::ValueTree ("PLIVEN_STATE", { { "version", 1 } })));
}

//==============================================================================
// The allocation bound. Sanitizer builds let the sanitizer refuse larger allocations; other
// builds check every malloc, calloc and realloc (operator new goes through malloc).
#if defined(__SANITIZE_ADDRESS__)
 #define PLIVEN_STATE_FUZZ_ASAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define PLIVEN_STATE_FUZZ_ASAN 1
 #endif
#endif

#if defined(PLIVEN_STATE_FUZZ_ASAN)
// With ASan, allocations above 256 MB are reported as errors instead of returning null.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=256:allocator_may_return_null=0";
}
#elif defined(__GLIBC__)
// 256 << 20 is 268435456 bytes.
constexpr size_t allocationBound = size_t (256) << 20;

extern "C"
{
// glibc's own allocator entry points, so the malloc, calloc and realloc defined below can pass
// calls on to them.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);

// Writes a fixed message with fwrite, with no formatting, and aborts.
static void refuseAbove (size_t bytes)
{
    if (bytes > allocationBound)
    {
        static const char message[] = "state fuzz: an allocation above 256 MiB\n";
        (void) ! fwrite (message, 1, sizeof (message) - 1, stderr);
        std::abort();
    }
}

void* malloc (size_t bytes)
{
    refuseAbove (bytes);
    return __libc_malloc (bytes);
}

void* calloc (size_t count, size_t bytes)
{
    // Divides instead of multiplying, so count * bytes cannot overflow. For example, with bytes
    // 512 the bound allows 524288, so a count of 1048576 is refused. Zero bytes skips the test and
    // so avoids dividing by zero.
    if (bytes != 0 && count > allocationBound / bytes)
        refuseAbove (allocationBound + 1);
    return __libc_calloc (count, bytes);
}

void* realloc (void* memory, size_t bytes)
{
    // Only the new size is checked.
    refuseAbove (bytes);
    return __libc_realloc (memory, bytes);
}
}
#endif
