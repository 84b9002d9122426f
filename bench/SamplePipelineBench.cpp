// Load-time cost of a sample: decoding a file, resampling it to the host rate and analysing it.
// Counters: peakMB is the most heap the call held at once (above what was held before it).

#include "Resampler.h"
#include "SampleAnalysis.h"
#include "SampleData.h"
#include "SampleDecoding.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <random>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// heapNow is the number of usable bytes currently held through global new. heapPeak is its
// high-water mark, which each benchmark resets to heapNow just before the measured call.
static std::atomic<long long> heapNow { 0 }, heapPeak { 0 };

// Counts malloc_usable_size rather than the requested size, so the figures include the allocator's
// rounding. A zero-byte request becomes 1 byte, so it still gets its own pointer.
void* operator new (size_t size)
{
    void* p = std::malloc (size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    const long long now = heapNow += (long long) malloc_usable_size (p);
    long long peak = heapPeak.load();
    // Raises the peak only while now exceeds it. A failed compare_exchange_weak reloads peak, so a
    // racing allocation can never lower it.
    while (now > peak && ! heapPeak.compare_exchange_weak (peak, now)) {}
    return p;
}
// Subtracts the same usable size that new added, so every allocation and its release balance out.
void operator delete (void* p) noexcept
{
    if (p != nullptr)
        heapNow -= (long long) malloc_usable_size (p);
    std::free (p);
}
// Sized delete ignores its size argument and measures the block the same way as unsized delete.
void operator delete (void* p, size_t) noexcept { operator delete (p); }

namespace
{
// A stereo loop at 120 BPM: kick, snare and hats on a sixteenth grid over a bass line.
juce::AudioBuffer<float> makeLoop (double seconds, double rate)
{
    // Each sixteenth lasts 0.125 s, so 30 s holds 240 steps. Every hit lasts 0.2 s (8820 frames at
    // 44.1 kHz), is clipped at n, and is added to the buffer, so neighbouring hits overlap. The
    // kick falls on every fourth step and the snare on step 4 of each eight.
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double sixteenth = 60.0 / 120.0 / 4.0;
    for (int step = 0; step * sixteenth < seconds; ++step)
    {
        const int at = (int) (step * sixteenth * rate);
        const bool kick = step % 4 == 0, snare = step % 8 == 4;
        for (int i = 0; i < (int) (0.2 * rate) && at + i < n; ++i)
        {
            const float t = (float) (i / rate);
            float v = 0.15f * std::exp (-t / 0.01f) * noise (random);
            // The kick's pitch falls from 130 Hz towards 50 Hz as its envelope decays.
            if (kick) v += 0.7f * std::exp (-t / 0.08f) * std::sin (2.0f * (float) M_PI * (50.0f + 80.0f * std::exp (-t / 0.02f)) * t);
            if (snare) v += 0.4f * std::exp (-t / 0.05f) * noise (random);
            b.addSample (0, at + i, v);
            b.addSample (1, at + i, v * 0.9f);
        }
    }
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        // The bass switches every 2 s between 55 Hz and 82.5 Hz.
        const double f = 55.0 * ((int) (t / 2.0) % 2 == 0 ? 1.0 : 1.5);
        b.addSample (0, i, 0.2f * (float) std::sin (2.0 * M_PI * f * t));
        b.addSample (1, i, 0.2f * (float) std::sin (2.0 * M_PI * f * t));
    }
    return b;
}

juce::AudioBuffer<float> makeOneShot (double seconds, double rate)
{
    // 0.5 s at 44100 Hz gives 22050 frames. Both channels carry a decaying sine that sweeps from
    // 160 Hz down towards 60 Hz. Every sample is set, so the buffer needs no clearing.
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const float t = (float) (i / rate);
        const float v = 0.8f * std::exp (-t / 0.1f) * std::sin (2.0f * (float) M_PI * (60.0f + 100.0f * std::exp (-t / 0.03f)) * t);
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

juce::File writeWav (const juce::AudioBuffer<float>& audio, double rate, const juce::String& name)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    // Writes a 24-bit stereo WAV. The writer takes over the stream, so the unique_ptr lets go of
    // it only after the writer exists.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer is destroyed on return, which finishes the file before anything decodes it.
    return file;
}

void reportPeak (benchmark::State& state, long long before)
{
    // Reports the peak above the baseline in MiB. For example, a peak 12,582,912 bytes above
    // before reports 12.0.
    state.counters["peakMB"] = (double) (heapPeak.load() - before) / (1024.0 * 1024.0);
}

void decodeFile (benchmark::State& state, const juce::File& file)
{
    long long before = 0;
    for (auto _ : state)
    {
        // The baseline and peak are reset on each iteration, so peakMB reflects the last iteration
        // only.
        before = heapNow.load();
        heapPeak = before;
        juce::String message;
        auto sample = pliven::decodeSampleFile (file, 48000.0, 120.0, message);
        benchmark::DoNotOptimize (sample);
        if (sample == nullptr)
            state.SkipWithError (message.toRawUTF8());
    }
    reportPeak (state, before);
}
} // namespace

// The whole pipeline for a dropped 30 s stereo loop recorded at 44.1 kHz, into a 48 kHz host.
static void BM_Loop30sFile (benchmark::State& state)
{
    // Being static, the file is written once per process, before the timed loop starts.
    static const juce::File file = writeWav (makeLoop (30.0, 44100.0), 44100.0, "pliven-bench-loop30.wav");
    decodeFile (state, file);
}
BENCHMARK (BM_Loop30sFile)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_OneShotFile (benchmark::State& state)
{
    static const juce::File file = writeWav (makeOneShot (0.5, 44100.0), 44100.0, "pliven-bench-hit.wav");
    decodeFile (state, file);
}
BENCHMARK (BM_OneShotFile)->Unit (benchmark::kMillisecond);

// The parts on their own: both channels of 30 s resampled 44.1 -> 48 kHz ...
static void BM_Resample30sStereo (benchmark::State& state)
{
    static const auto audio = makeLoop (30.0, 44100.0);
    std::vector<float> left, right;
    for (auto _ : state)
    {
        // left and right are reused across iterations and hold the 48 kHz result.
        pliven::resampleChannel (audio.getReadPointer (0), audio.getNumSamples(), 44100.0, 48000.0, left);
        pliven::resampleChannel (audio.getReadPointer (1), audio.getNumSamples(), 44100.0, 48000.0, right);
        benchmark::DoNotOptimize (left.data());
    }
}
BENCHMARK (BM_Resample30sStereo)->Unit (benchmark::kMillisecond)->Iterations (3);

// ... and the analysis of 30 s at 48 kHz.
static void BM_Analyse30s (benchmark::State& state)
{
    static const auto audio = makeLoop (30.0, 48000.0);
    long long before = 0;
    for (auto _ : state)
    {
        // The channel copies, about 1,440,000 floats each, are made before the baseline is taken.
        // They count in the time but not in peakMB, which covers the analysis alone.
        pliven::SampleData s;
        s.rate = s.sourceRate = 48000.0;
        s.left.assign (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
        s.right.assign (audio.getReadPointer (1), audio.getReadPointer (1) + audio.getNumSamples());
        s.frames = audio.getNumSamples();
        before = heapNow.load();
        heapPeak = before;
        pliven::analyseSample (s, 120.0);
        benchmark::DoNotOptimize (s.onsets.data());
    }
    reportPeak (state, before);
}
BENCHMARK (BM_Analyse30s)->Unit (benchmark::kMillisecond)->Iterations (3);
