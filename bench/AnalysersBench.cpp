// Cost of the guide analysers: one source's onset detector, band analyser and pitch tracker per
// input sample at 48 kHz (as the engine runs them on the audio thread), and the off-line key
// detection, pitch track and pitch marks of a 30 s sample.

#include "BandAnalyser.h"
#include "KeyDetection.h"
#include "OnsetDetector.h"
#include "PitchTrack.h"
#include "PitchTracker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// The analysers are prepared at this rate, and countPerSample divides by it to turn a sample count
// into seconds of audio.
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

/** A guide-like signal: a bass line of harmonic notes over a drum loop, 120 BPM. */
std::vector<float> guideSignal (double seconds)
{
    // At 48 kHz, ten seconds give 480000 samples.
    std::vector<float> signal ((size_t) (seconds * rate), 0.0f);
    uint32_t noise = 12345u;
    // MIDI note numbers, one per beat, cycling every eight beats; 45 gives 440 · 2^(−24/12) = 110
    // Hz.
    const int notes[8] = { 45, 45, 52, 50, 45, 48, 43, 47 };
    double phase = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = (double) i / rate;
        // At 120 BPM there are two beats per second, so t = 1.3 s falls in beat 2 (step 2).
        const double beat = t * 2.0;
        const int step = (int) beat;
        // Seconds since the beat started, from 0 to 0.5: at t = 1.3 s, (2.6 − 2) · 0.5 = 0.3 s.
        const double inBeat = (beat - step) * 0.5;
        const double hz = 440.0 * std::pow (2.0, (notes[step % 8] - 69) / 12.0);
        // The phase is accumulated rather than computed as hz · t, so it stays continuous when the
        // note changes and the waveform has no jump.
        phase += twoPi * hz / rate;
        double v = 0.06 * (std::sin (phase) + 0.4 * std::sin (2.0 * phase) + 0.2 * std::sin (3.0 * phase));
        // A 70 Hz kick on even beats only, decaying with a 0.1 s time constant.
        if (step % 2 == 0)
            v += 0.7 * std::exp (-inBeat / 0.1) * std::sin (twoPi * 70.0 * inBeat);
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 give [0, 2), so white lies in [−1, 1).
        const double white = (double) (noise >> 8) / 8388608.0 - 1.0;
        // fmod by 0.125 s restarts a 10 ms-decay noise burst four times per beat, like a hat.
        v += 0.3 * std::exp (-std::fmod (inBeat, 0.125) / 0.01) * white;
        signal[i] = (float) v;
    }
    return signal;
}

/** Per sample, and as a share of real time: seconds of CPU per second of 48 kHz audio. */
void countPerSample (benchmark::State& state, double samples)
{
    // kIsRate divides the value by the elapsed time and kInvert flips the result, giving seconds /
    // (samples · 1e-9), which is nanoseconds per sample.
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Elapsed time over one hundredth of the audio seconds is a percentage: 1 µs for 512 samples
    // (10.67 ms) is about 0.0094 %.
    state.counters["realtime_percent"] = benchmark::Counter (samples / rate * 1.0e-2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct GuideAnalysers
{
    pliven::OnsetDetector onsets;
    pliven::BandAnalyser bands;
    pliven::PitchTracker pitch;
};

void BM_GuideAnalysersPerSample (benchmark::State& state)
{
    const auto signal = guideSignal (10.0);
    auto analysers = std::make_unique<GuideAnalysers>();
    analysers->onsets.prepare (rate);
    analysers->bands.prepare (rate);
    analysers->pitch.prepare (rate);
    // Counts every sample pushed and keeps rising when position wraps, so the analysers always see
    // time move forward while the signal loops.
    int64_t clock = 0;
    int64_t hits = 0;
    const size_t block = 512;
    size_t position = 0;

    for (auto _ : state)
    {
        for (size_t i = 0; i < block; ++i, ++clock)
        {
            const float x = signal[position + i];
            analysers->pitch.push (x, clock);
            analysers->bands.push (x);
            int64_t onset;
            float strength;
            // On a detected onset this returns true and fills onset and strength; clock − onset
            // below is then the number of samples since the onset.
            if (analysers->onsets.process (x, clock, 0.6f, onset, strength))
            {
                ++hits;
                benchmark::DoNotOptimize (analysers->bands.classifyInTrack ((int) (clock - onset)));
            }
        }
        position += block;
        // Wraps before a block could run past the end: 480000 / 512 = 937.5, so the half block at
        // the end is never read.
        if (position + block > signal.size())
            position = 0;
        // Keeps the tracker's result observable, so its work is not optimised away.
        benchmark::DoNotOptimize (analysers->pitch.pitch);
        benchmark::ClobberMemory();
    }

    const double samples = (double) state.iterations() * (double) block;
    countPerSample (state, samples);
    // Onsets per second of audio processed, whatever the iteration count.
    state.counters["hits_per_second"] = (double) hits / (samples / rate);
    state.SetItemsProcessed ((int64_t) samples);
}
BENCHMARK (BM_GuideAnalysersPerSample)->Unit (benchmark::kMicrosecond);

/** Hits and bands alone: what the engine runs on the track (and on a side-chain) whatever the
    followed source, so that following it again never starts from a stale state. */
void BM_HitsAndBandsPerSample (benchmark::State& state)
{
    const auto signal = guideSignal (10.0);
    auto onsets = std::make_unique<pliven::OnsetDetector>();
    auto bands = std::make_unique<pliven::BandAnalyser>();
    onsets->prepare (rate);
    bands->prepare (rate);
    int64_t clock = 0;
    size_t position = 0;
    const size_t block = 512;
    for (auto _ : state)
    {
        for (size_t i = 0; i < block; ++i, ++clock)
        {
            const float x = signal[position + i];
            bands->push (x);
            int64_t onset;
            float strength;
            if (onsets->process (x, clock, 0.6f, onset, strength))
                benchmark::DoNotOptimize (bands->classifyInTrack ((int) (clock - onset)));
        }
        position += block;
        if (position + block > signal.size())
            position = 0;
        benchmark::ClobberMemory();
    }
    countPerSample (state, (double) state.iterations() * (double) block);
}
BENCHMARK (BM_HitsAndBandsPerSample)->Unit (benchmark::kMicrosecond);

/** The pitch tracker alone, the one analyser with a loop of size. */
void BM_PitchTrackerPerSample (benchmark::State& state)
{
    const auto signal = guideSignal (10.0);
    auto tracker = std::make_unique<pliven::PitchTracker>();
    tracker->prepare (rate);
    int64_t clock = 0;
    size_t position = 0;
    const size_t block = 512;
    for (auto _ : state)
    {
        for (size_t i = 0; i < block; ++i, ++clock)
            tracker->push (signal[position + i], clock);
        position += block;
        if (position + block > signal.size())
            position = 0;
        benchmark::DoNotOptimize (tracker->pitch);
    }
    countPerSample (state, (double) state.iterations() * (double) block);
}
BENCHMARK (BM_PitchTrackerPerSample)->Unit (benchmark::kMicrosecond);

void BM_DetectKey30Seconds (benchmark::State& state)
{
    const auto signal = guideSignal (30.0);
    // Kept outside the loop, so the key from the last run is what gets reported.
    int key = -1;
    for (auto _ : state)
    {
        float confidence = 0.0f;
        key = pliven::detectKey (signal, rate, confidence);
        benchmark::DoNotOptimize (confidence);
    }
    state.counters["key"] = key;
    // kIsIterationInvariantRate multiplies the value by the iteration count before dividing by
    // time, so this is the time per run over 0.3 s: 150 ms per run reports 0.5 %.
    state.counters["realtime_percent"] = benchmark::Counter (30.0 * 1.0e-2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_DetectKey30Seconds)->Unit (benchmark::kMillisecond);

void BM_TrackPitch30Seconds (benchmark::State& state)
{
    const auto signal = guideSignal (30.0);
    std::vector<float> track;
    for (auto _ : state)
    {
        // trackPitch writes hop and fills track, so hop is reset before each run.
        int hop = 0;
        pliven::trackPitch (signal, rate, hop, track);
        benchmark::DoNotOptimize (track.data());
    }
    state.counters["realtime_percent"] = benchmark::Counter (30.0 * 1.0e-2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_TrackPitch30Seconds)->Unit (benchmark::kMillisecond);

void BM_FindPitchMarks30Seconds (benchmark::State& state)
{
    const auto signal = guideSignal (30.0);
    std::vector<float> track;
    int hop = 0;
    // The track and hop are computed once, outside the timing, so only findPitchMarks is measured.
    pliven::trackPitch (signal, rate, hop, track);
    std::vector<int32_t> marks;
    std::vector<uint8_t> voiced;
    for (auto _ : state)
    {
        pliven::findPitchMarks (signal, rate, track, hop, marks, voiced);
        benchmark::DoNotOptimize (marks.data());
    }
    // The mark count from the last run.
    state.counters["marks"] = (double) marks.size();
}
BENCHMARK (BM_FindPitchMarks30Seconds)->Unit (benchmark::kMillisecond);
} // namespace
