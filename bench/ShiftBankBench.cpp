// The pitch-shift bank of a 30 s stereo tonal loop at 48 kHz (a piano melody that fluidsynth
// renders from Debian's fluid-soundfont-gm). Goals: the dropped loop sounds at most
// 1 s after the drop, its +-1 copies are there within 1.2 s, the whole bank within 2.5 s on 8
// cores and within 8 s on 2. The drop also says when its copies began to render (as soon as the
// loop is analysed). Also: the CPU time of one copy, the most memory a render holds, and how soon
// a cancelled render stops.
//
// Wall times depend on how busy the machine is: say how loaded it was (uptime) with the figures.
// The render tasks follow the machine's cores (cores less one); `taskset -c 0,1` gives the
// 2-core figure of the drop, and the renders take their task count as the argument.

#include "PlivenProcessor.h"
#include "SampleData.h"
#include "SampleDecoding.h"
#include "ScopedConfigHome.h"
#include "ShiftBank.h"
#include "ShiftBankRenderer.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <malloc.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr double loopSeconds = 30.0;

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Heap in use as glibc counts it. */
double heapMegabytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

/** Fifteen bars at 120 BPM of a piano melody, a note on every beat. */
juce::MidiFile phrase()
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::programChange (1, 0), 0.0);
    const int melody[8] { 57, 60, 64, 67, 65, 64, 62, 60 };
    for (int beat = 0; beat < 60; ++beat)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, melody[beat % 8], (juce::uint8) 90), beat * 480.0);
        track.addEvent (juce::MidiMessage::noteOff (1, melody[beat % 8]), beat * 480.0 + 440.0);
    }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    return midi;
}

/** The phrase rendered by fluidsynth and cut to exactly 30 s (a longer loop gets no bank). */
juce::File thirtySecondLoop (const juce::File& folder)
{
    const auto midiFile = folder.getChildFile ("phrase.mid");
    {
        juce::FileOutputStream out (midiFile);
        phrase().writeTo (out);
    }
    const auto rendered = folder.getChildFile ("rendered.wav");
    juce::ChildProcess fluidsynth;
    if (! fluidsynth.start (juce::StringArray { "fluidsynth", "-ni", "-q", "-r", "48000", "-g", "0.5", "-F",
                                                rendered.getFullPathName(), "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                                midiFile.getFullPathName() })
        || ! fluidsynth.waitForProcessToFinish (120000) || ! rendered.existsAsFile())
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (rendered));
    if (reader == nullptr || reader->numChannels < 2)
        return {};
    juce::AudioBuffer<float> audio (2, (int) (loopSeconds * rate));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const auto loop = folder.getChildFile ("loop.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (loop.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return loop;
}

struct Material
{
    pliventest::ScopedConfigHome config;
    juce::File loop = thirtySecondLoop (config.folder());
};

Material& material()
{
    static Material m;
    return m;
}

std::shared_ptr<pliven::SampleData> decodedLoop()
{
    juce::String message;
    return pliven::decodeSampleFile (material().loop, rate, 120.0, message);
}

/** False (and the benchmark skipped) unless the material is there and gets a bank. */
bool haveMaterial (benchmark::State& state)
{
    if (! material().loop.existsAsFile())
        state.SkipWithError ("fluidsynth or fluid-soundfont-gm is missing");
    else if (const auto s = decodedLoop(); s == nullptr || ! pliven::wantsShiftBank (*s))
        state.SkipWithError ("the rendered loop is not analysed as a pitched loop");
    else
        return true;
    return false;
}

/** The drop as a musician makes it: from the file to the sound, then the bank copy by copy. */
void dropOf30sStereoLoop (benchmark::State& state)
{
    if (! haveMaterial (state))
        return;
    const juce::ScopedJuceInitialiser_GUI messageThread;
    for (auto _ : state)
    {
        PlivenProcessor processor (0, 0);
        processor.prepareToPlay (rate, 512);
        const auto dropped = std::chrono::steady_clock::now();
        processor.loadFile (0, material().loop);

        const juce::SharedResourcePointer<pliven::ShiftBankRenderer> renderer;
        double applied = -1.0, rendering = -1.0, nearest = -1.0, whole = -1.0;
        std::shared_ptr<pliven::SampleData> sample;
        while (whole < 0.0 && secondsSince (dropped) < 600.0)
        {
            if (rendering < 0.0 && ! renderer->isIdle())
                rendering = secondsSince (dropped);
            processor.serviceNonRealtime(); // what the processor's and the editor's timers run
            const auto layer = processor.copyLayer (0);
            if (applied < 0.0 && ! layer.loading && layer.sample != nullptr)
            {
                applied = secondsSince (dropped);
                sample = layer.sample;
            }
            if (sample != nullptr)
            {
                if (nearest < 0.0 && sample->shiftBank.copy (6) != nullptr && sample->shiftBank.copy (8) != nullptr)
                    nearest = secondsSince (dropped);
                if (sample->shiftBank.complete())
                    whole = secondsSince (dropped);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        state.counters["appliedSeconds"] = applied;
        state.counters["bankStartSeconds"] = rendering;
        state.counters["plusMinusOneSeconds"] = nearest;
        state.counters["wholeBankSeconds"] = whole;
        state.counters["tasks"] = renderer->taskCount();
    }
}

/** The bank alone with a given number of render tasks, from the decoded loop: the wall time of
    the +-1 copies and of the whole bank, and the most extra memory the render held. */
void bankOf30sStereoLoop (benchmark::State& state)
{
    if (! haveMaterial (state))
        return;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto sample = decodedLoop();
        pliven::ShiftBankRenderer renderer ((int) state.range (0));
        const double before = heapMegabytes();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const auto handle = renderer.render (sample);
        double nearest = -1.0, peak = before;
        while (handle->outcome() == pliven::ShiftBankRenderer::Outcome::rendering)
        {
            peak = std::max (peak, heapMegabytes());
            if (nearest < 0.0 && sample->shiftBank.copy (6) != nullptr && sample->shiftBank.copy (8) != nullptr)
                nearest = secondsSince (start);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        if (handle->outcome() != pliven::ShiftBankRenderer::Outcome::built)
            state.SkipWithError ("the bank was not built");
        state.counters["plusMinusOneSeconds"] = nearest;
        state.counters["wholeBankSeconds"] = secondsSince (start);
        state.counters["peakExtraMB"] = peak - before;
        state.counters["keptMB"] = heapMegabytes() - before;
    }
}

/** One +7 copy of the loop in CPU seconds, as the bank renders it. */
void oneCopyCpuSeconds (benchmark::State& state)
{
    if (! haveMaterial (state))
        return;
    const auto sample = decodedLoop();
    const auto mono = pliven::wantsStereoBank (*sample) ? std::vector<float>() : pliven::monoMix (*sample);
    const std::atomic<bool> cancelled { false };
    for (auto _ : state)
    {
        const double cpu = threadCpuSeconds();
        benchmark::DoNotOptimize (pliven::renderShift (*sample, mono, 14, cancelled));
        state.counters["cpuSeconds"] = threadCpuSeconds() - cpu;
    }
}

/** How long a render takes to stop once its last holder lets go. */
void cancellingABank (benchmark::State& state)
{
    if (! haveMaterial (state))
        return;
    for (auto _ : state)
    {
        const auto sample = decodedLoop();
        pliven::ShiftBankRenderer renderer;
        auto handle = renderer.render (sample);
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        const auto asked = std::chrono::steady_clock::now();
        handle = nullptr;
        while (! renderer.isIdle())
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        state.counters["stopMillis"] = secondsSince (asked) * 1000.0;
    }
}
} // namespace

BENCHMARK (dropOf30sStereoLoop)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (bankOf30sStereoLoop)->Arg (1)->Arg (7)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (oneCopyCpuSeconds)->Iterations (3)->Unit (benchmark::kSecond);
BENCHMARK (cancellingABank)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
