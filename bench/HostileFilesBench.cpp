// What hostile files and sessions cost, whatever they claim. Goals: a dropped file under 1 MB
// loads in under 5 s and 1 GB on the pool; a session under 1 MB restores in under 2 s and
// 300 MB. Each case reports its time and the peak resident memory it added ("peakMB", the
// process's high-water mark reset before the case).
//
// - a 768 kHz FLAC of constant blocks claiming 2^36 frames and honestly holding the whole
//   decode budget, dropped on a layer (the decoder on the pool thread);
// - a session with four copies that are honestly 30 s at 768 kHz (left out of the restore);
// - the costliest session the budget admits: one 768 kHz copy of exactly the budget;
// - a genuine session of five sparse 30 s copies at 48 kHz.

#include "FlacCopy.h"
#include "HostileFiles.h"
#include "PlivenProcessor.h"
#include "SampleData.h"
#include "SampleDecoding.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr uint64_t claimOf2To36 = (uint64_t (1) << 36) - 1;

void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

double peakMegabytes()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0.0;
}

juce::MemoryBlock sessionOf (const juce::MemoryBlock& copy, int layers, const juce::String& prefix)
{
    juce::ValueTree program ("PROGRAM");
    for (int slot = 0; slot < layers; ++slot)
        program.appendChild (juce::ValueTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", prefix + juce::String (slot) },
                                                         { "hash", prefix + juce::String (slot) },
                                                         { "path", "/nowhere/" + prefix + juce::String (slot) + ".wav" },
                                                         { "audio", juce::var (copy) } }),
                             nullptr);
    juce::ValueTree root ("PLIVEN_STATE", { { "version", 3 } });
    root.appendChild (program, nullptr);
    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

/** Restores the block into a fresh instance (nothing cached) per iteration. */
void restoreFresh (benchmark::State& state, const juce::MemoryBlock& block, int expectedSamples)
{
    const juce::ScopedJuceInitialiser_GUI init;
    double peak = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<PlivenProcessor> fresh (new PlivenProcessor (0, 0));
        resetPeakMemory();
        const double before = peakMegabytes();
        state.ResumeTiming();

        fresh->setStateInformation (block.getData(), (int) block.getSize());

        state.PauseTiming();
        peak = std::max (peak, peakMegabytes() - before);
        int restored = 0;
        for (int slot = 0; slot < pliven::numSlots; ++slot)
            restored += fresh->copyLayer (slot).sample != nullptr ? 1 : 0;
        if (restored != expectedSamples)
            state.SkipWithError ("an unexpected number of samples was restored");
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = (double) block.getSize();
    state.counters["peakMB"] = peak;
}
} // namespace

static void dropConstantFlacAt768kHzClaiming2To36 (benchmark::State& state)
{
    const auto bytes = pliventest::constantFlac (768000, (uint64_t) pliven::decodeBudgetFrames (0), 65535, claimOf2To36);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pliven-bench-" + juce::Uuid().toString() + ".flac");
    pliventest::writeBytes (file, bytes);
    double peak = 0.0;
    for (auto _ : state)
    {
        resetPeakMemory();
        const double before = peakMegabytes();
        juce::String message;
        auto sample = pliven::decodeSampleFile (file, 48000.0, 120.0, message);
        peak = std::max (peak, peakMegabytes() - before);
        if (sample == nullptr)
            state.SkipWithError ("the file did not load");
    }
    file.deleteFile();
    state.counters["bytes"] = (double) bytes.getSize();
    state.counters["peakMB"] = peak;
}
BENCHMARK (dropConstantFlacAt768kHzClaiming2To36)->Unit (benchmark::kMillisecond)->Iterations (2);

static void restoreFourThirtySecondCopiesAt768kHz (benchmark::State& state)
{
    restoreFresh (state, sessionOf (pliventest::constantFlac (768000, 768000ull * 30, 4096), 4, "four"), 0);
}
BENCHMARK (restoreFourThirtySecondCopiesAt768kHz)->Unit (benchmark::kMillisecond)->Iterations (2);

static void restoreTheCostliestAdmittedCopy (benchmark::State& state)
{
    restoreFresh (state, sessionOf (pliventest::constantFlac (768000, (uint64_t) pliven::decodeBudgetFrames (0), 4096), 1, "budget"), 1);
}
BENCHMARK (restoreTheCostliestAdmittedCopy)->Unit (benchmark::kMillisecond)->Iterations (2);

static void restoreFiveSparseThirtySecondCopiesAt48kHz (benchmark::State& state)
{
    juce::AudioBuffer<float> clicks (2, 48000 * 30);
    clicks.clear();
    for (int start = 0; start < clicks.getNumSamples(); start += 72000)
        for (int i = 0; i < 200; ++i)
            for (int c = 0; c < 2; ++c)
                clicks.setSample (c, start + i, 0.8f * std::exp (-i / 40.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
    restoreFresh (state, sessionOf (pliven::encodeFlac (clicks, 48000.0), 5, "sparse"), 5);
}
BENCHMARK (restoreFiveSparseThirtySecondCopiesAt48kHz)->Unit (benchmark::kMillisecond)->Iterations (2);
