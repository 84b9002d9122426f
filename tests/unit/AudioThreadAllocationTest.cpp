// The audio thread takes no lock and allocates nothing. This executable replaces the global
// allocation functions and interposes the pthread lock calls with counting versions that count
// only while armed on the calling thread, and arms them around the processor's processBlock
// (called directly: JUCE's VST3 wrapper copies a small vector per bus per block on its own).
//
// To cover a new path of the block processing, add a Scenario below.

#include "PlivenProcessor.h"
#include "ScopedConfigHome.h"
#include "ShiftBank.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace
{
thread_local bool armed = false;
thread_local bool reporting = false;

struct Counts
{
    long allocations = 0, frees = 0, locks = 0;
    size_t firstAllocationSize = 0;
};
thread_local Counts counts;

void countAllocation (size_t size)
{
    if (armed && ! reporting)
    {
        if (counts.allocations++ == 0)
            counts.firstAllocationSize = size;
    }
}

void countFree (void* p)
{
    if (armed && ! reporting && p != nullptr)
        ++counts.frees;
}

void countLock()
{
    if (armed && ! reporting)
        ++counts.locks;
}

void* allocate (size_t size)
{
    countAllocation (size);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    countAllocation (size);
    void* p = nullptr;
    const auto a = std::max ((size_t) alignment, sizeof (void*));
    if (posix_memalign (&p, a, size == 0 ? a : size) != 0)
        throw std::bad_alloc();
    return p;
}

void release (void* p)
{
    countFree (p);
    std::free (p);
}

template <typename Fn>
Fn realFunction (const char* name)
{
    static_assert (sizeof (Fn) == sizeof (void*));
    void* symbol = dlsym (RTLD_NEXT, name);
    if (symbol == nullptr)
        std::abort();
    return reinterpret_cast<Fn> (symbol);
}

/** Arms the counters on this thread for its lifetime. */
struct Armed
{
    Armed() { counts = {}; armed = true; }
    ~Armed() { armed = false; }
};
} // namespace

//==============================================================================
// Replaced global allocation functions.
void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { try { return allocateAligned (size, a); } catch (...) { return nullptr; } }
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { try { return allocateAligned (size, a); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, size_t) noexcept { release (p); }
void operator delete[] (void* p, size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

// Interposed lock calls (std::mutex, juce::CriticalSection, std::shared_mutex and friends end here).
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    static const auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    countLock();
    return real (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static const auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    countLock();
    return real (m);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    static const auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    countLock();
    return real (l);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    static const auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    countLock();
    return real (l);
}

namespace
{
//==============================================================================
/** A transport in 4/4, as a DAW's play head: 120 bpm unless a scenario moves the tempo. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / 48000.0);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setIsPlaying (playing);
        return info;
    }

    /** Moves the transport on by n samples at the current tempo. */
    void advance (int n)
    {
        position += n;
        ppq += n * bpm / (60.0 * 48000.0);
    }

    juce::int64 position = 0;
    double ppq = 0.0;
    double bpm = 120.0;
    bool playing = true;
};

/** One configuration of the processor whose block processing is checked. `setUp` runs after
    prepareToPlay; `between` runs on the message thread between block sizes (unarmed), for
    example to publish a new snapshot while voices still play from the old one. */
struct Scenario
{
    const char* label;
    bool instrument;
    bool stereo;
    bool sidechain;
    bool playing;
    std::function<void (PlivenProcessor&)> setUp;
    std::function<void (PlivenProcessor&, int step)> between = {};
    bool mustSound = false; // the scenario is only worth something when layer voices play
    std::function<void (PlivenProcessor&, TestPlayHead&, int block)> everyBlock = {}; // unarmed, before each block
};

void setParams (PlivenProcessor& p, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        p.setParamValue (id, value);
}

/** A scratch file under the temporary config folder the fixture set up. */
juce::File scratchFile (const juce::String& name)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", "/tmp")).getChildFile (name);
}

/** A decaying 220 Hz tone with harmonics, four times a second for two seconds. */
juce::File writeToneFile()
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> tone (1, 96000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
    {
        const double t = (double) (i % 12000) / rate;
        const double phase = juce::MathConstants<double>::twoPi * 220.0 * (double) i / rate;
        tone.setSample (0, i, (float) (std::exp (-t * 8.0) * (0.5 * std::sin (phase) + 0.2 * std::sin (2.0 * phase))));
    }
    const auto file = scratchFile ("tone.wav");
    juce::WavAudioFormat wav;
    file.deleteFile();
    if (auto stream = file.createOutputStream())
        if (std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0) })
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        }
    return file;
}

/** A bar of sixteenth notes as a Standard MIDI File. */
juce::File writeGuideMidi()
{
    juce::MidiMessageSequence track;
    for (int i = 0; i < 16; ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, 36 + (i % 3) * 2, (juce::uint8) 100), i * 120.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 36 + (i % 3) * 2), i * 120.0 + 60.0);
    }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    const auto file = scratchFile ("guide.mid");
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}

void loadBuiltins (PlivenProcessor& p, int first)
{
    for (int slot = 0; slot < 4; ++slot)
        p.loadBuiltin (slot, (first + slot * 3) % 14);
    setParams (p, { { "l1on", 1 }, { "l2on", 1 }, { "l3on", 1 }, { "l4on", 1 } });
}

/** The tone file on all four layers as transposed Complex notes on every guide hit or note:
    each note's start seeks its stretch object. */
void complexNoteLayers (PlivenProcessor& p)
{
    const auto tone = writeToneFile();
    for (int slot = 0; slot < 4; ++slot)
        p.loadFileSync (slot, tone);
    setParams (p, { { "l1on", 1 }, { "l2on", 1 }, { "l3on", 1 }, { "l4on", 1 }, { "l1play", 3 }, { "l2play", 3 },
                    { "l3play", 3 }, { "l4play", 3 }, { "l1trig", 1 }, { "l2trig", 1 }, { "l3trig", 1 }, { "l4trig", 1 },
                    { "l1warp", 4 }, { "l2warp", 4 }, { "l3warp", 4 }, { "l4warp", 4 }, { "l1pitch", 3 },
                    { "l2pitch", -2 }, { "l3pitch", 5 }, { "l4pitch", 7 }, { "l4formant", 3 } });
}

/** A new transposition and formant for one layer, now and then beyond their ranges. */
void retuneOneComplexLayer (PlivenProcessor& p, int step)
{
    p.setParamValue (step % 2 == 0 ? "l1pitch" : "l3pitch", (float) (step % 5) * 9.0f - 18.0f);
    p.setParamValue (step % 2 == 0 ? "l2formant" : "l4formant", (float) (step % 3) * 10.0f - 10.0f);
}

/** The Complex notes' layers as song-locked Gate loops instead (looping stretch input). */
void complexLoopLayers (PlivenProcessor& p)
{
    complexNoteLayers (p);
    setParams (p, { { "l1play", 1 }, { "l2play", 1 }, { "l3play", 1 }, { "l4play", 1 }, { "l1trig", 0 }, { "l2trig", 0 },
                    { "l3trig", 0 }, { "l4trig", 0 } });
}

const Scenario scenarios[] {
    { "effect_stereo_layers", false, true, false, true, [] (PlivenProcessor&) {} },
    { "effect_mono_layers", false, false, false, true, [] (PlivenProcessor&) {} },
    { "effect_mono_sidechain", false, false, true, true, [] (PlivenProcessor& p) { setParams (p, { { "guide", 4 } }); } },
    { "effect_stereo_stopped", false, true, false, false, [] (PlivenProcessor&) {} },
    { "effect_stereo_all_layers", false, true, false, true,
      [] (PlivenProcessor& p) { setParams (p, { { "l2on", 1 }, { "l3on", 1 }, { "l4on", 1 }, { "l2trig", 2 }, { "l3trig", 0 }, { "l4notes", 1 } }); } },
    { "effect_stereo_roll", false, true, false, true, [] (PlivenProcessor& p) { setParams (p, { { "mode", 1 } }); } },
    { "effect_stereo_fill", false, true, false, true, [] (PlivenProcessor& p) { setParams (p, { { "mode", 2 }, { "fillCycle", 0 }, { "fillLength", 0 } }); } },
    { "effect_builtins_every_play_mode", false, true, false, true,
      [] (PlivenProcessor& p)
      {
          loadBuiltins (p, 0);
          setParams (p, { { "l1play", 1 }, { "l2play", 2 }, { "l3play", 3 }, { "l4trig", 2 }, { "l2order", 3 },
                          { "l3key", 1 }, { "l4reverse", 1 }, { "l1notes", 1 } });
      },
      [] (PlivenProcessor& p, int step) { p.loadBuiltin (step % 4, step % 14); }, true },
    { "effect_sample_file_every_warp", false, true, false, true,
      [] (PlivenProcessor& p)
      {
          const auto tone = writeToneFile();
          for (int slot = 0; slot < 4; ++slot)
              p.loadFileSync (slot, tone);
          setParams (p, { { "l1on", 1 }, { "l2on", 1 }, { "l3on", 1 }, { "l4on", 1 }, { "l1warp", 1 }, { "l2warp", 3 },
                          { "l3warp", 4 }, { "l4warp", 5 }, { "l1pitch", 5 }, { "l2pitch", -7 }, { "l3pitch", 3 },
                          { "l4pitch", 2 }, { "l3formant", 4 }, { "l2notes", 1 } });
      },
      [] (PlivenProcessor& p, int step) { p.setParamValue ("l1warp", (float) (step % 6)); }, true },
    { "effect_warps_while_pitch_formant_and_tempo_move", false, true, false, true,
      [] (PlivenProcessor& p)
      {
          const auto tone = writeToneFile();
          for (int slot = 0; slot < 4; ++slot)
              p.loadFileSync (slot, tone);
          // Gate loops in Tones, Complex and Slice, and one Complex note player.
          setParams (p, { { "l1on", 1 }, { "l2on", 1 }, { "l3on", 1 }, { "l4on", 1 }, { "l1play", 1 }, { "l2play", 1 },
                          { "l3play", 1 }, { "l4play", 3 }, { "l1trig", 0 }, { "l2trig", 0 }, { "l3trig", 0 },
                          { "l1warp", 3 }, { "l2warp", 4 }, { "l3warp", 5 }, { "l4warp", 4 }, { "l4trig", 1 } });
      },
      [] (PlivenProcessor& p, int step) { p.setParamValue ("l2warp", step % 2 == 0 ? 4.0f : 3.0f); }, true,
      [] (PlivenProcessor& p, TestPlayHead& head, int block)
      {
          // Rapid swings between extreme transpositions, formants and tempos.
          head.bpm = 140.0 + 100.0 * std::sin (block * 0.05);
          for (const char* id : { "l1pitch", "l2pitch", "l3pitch", "l4pitch" })
              p.setParamValue (id, 24.0f * (float) std::sin (block * 0.3));
          for (const char* id : { "l1formant", "l2formant", "l4formant" })
              p.setParamValue (id, 12.0f * (float) std::cos (block * 0.2));
      } },
    { "effect_slice_while_its_bank_arrives", false, true, false, true,
      [] (PlivenProcessor& p)
      {
          // The render starts with the next service run; the copies land while blocks play.
          const auto tone = writeToneFile();
          for (int slot = 0; slot < 4; ++slot)
              p.loadFileSync (slot, tone);
          EXPECT_TRUE (pliven::wantsShiftBank (*p.copyLayer (0).sample));
          setParams (p, { { "l1on", 1 }, { "l2on", 1 }, { "l3on", 1 }, { "l4on", 1 }, { "l1warp", 5 }, { "l2warp", 5 },
                          { "l3warp", 5 }, { "l4warp", 5 }, { "l1play", 3 }, { "l2play", 2 }, { "l3play", 1 }, { "l4play", 3 },
                          { "l3trig", 0 }, { "l1pitch", 1 }, { "l2pitch", -1 }, { "l3pitch", 2 }, { "l4pitch", -2 } });
      },
      [] (PlivenProcessor& p, int)
      {
          // Unarmed, between block sizes: wait for the next copy, so that the armed blocks
          // after it play a transposition whose copy has just appeared.
          const auto sample = p.copyLayer (0).sample;
          const int before = sample->shiftBank.count();
          for (int wait = 0; wait < 30000 && ! sample->shiftBank.complete() && sample->shiftBank.count() == before; ++wait)
              juce::Thread::sleep (1);
      }, true },
    { "effect_reversed_gate_loops", false, true, false, true,
      [] (PlivenProcessor& p)
      {
          // A song-locked reversed loop (it reads round its region) and a free one (it ends at its
          // region start), while the host's cycle jumps back and the tempo moves.
          const auto tone = writeToneFile();
          for (int slot = 0; slot < 2; ++slot)
              p.loadFileSync (slot, tone);
          p.editLayer (0, [] (PlivenProcessor::Layer& l) { l.bars = 1.0; }, false);
          p.editLayer (1, [] (PlivenProcessor::Layer& l) { l.bars = -1.0; }, false);
          setParams (p, { { "l1on", 1 }, { "l2on", 1 }, { "l1play", 1 }, { "l2play", 1 }, { "l1trig", 0 }, { "l2trig", 0 },
                          { "l1reverse", 1 }, { "l2reverse", 1 }, { "l1warp", 2 }, { "l2pitch", 7 } });
      },
      [] (PlivenProcessor& p, int step) { p.setParamValue ("l1start", 0.1f * (float) (step % 4)); }, true,
      [] (PlivenProcessor&, TestPlayHead& head, int block)
      {
          head.bpm = 120.0 + 60.0 * std::sin (block * 0.07);
          if (block % 40 == 39)
              head.ppq = 0.37 * (block % 7);
      } },
    { "effect_self_layer_roll", false, true, false, true,
      [] (PlivenProcessor& p)
      {
          p.setSelf (1);
          setParams (p, { { "l2on", 1 }, { "mode", 1 }, { "rollStyle", 2 } });
      },
      [] (PlivenProcessor& p, int step) { p.setParamValue ("mode", (float) (step % 3)); } },
    { "effect_self_layers_every_play_mode", false, true, false, true,
      [] (PlivenProcessor& p)
      {
          for (int slot = 0; slot < 4; ++slot)
              p.setSelf (slot);
          setParams (p, { { "l1on", 1 }, { "l2on", 1 }, { "l3on", 1 }, { "l4on", 1 }, { "l1play", 1 }, { "l2play", 2 },
                          { "l3play", 3 }, { "l3reverse", 1 }, { "l3warp", 1 }, { "l3pitch", 12 }, { "l1notes", 1 },
                          { "l4trig", 0 }, { "l4notes", 1 }, { "l2trig", 2 } });
      },
      [] (PlivenProcessor& p, int step)
      {
          // Every trigger in turn on the Gate and Hit layers, and the continuous voice's layer
          // switched off and on again.
          p.setParamValue ("l1trig", (float) (step % 5));
          p.setParamValue ("l3trig", (float) ((step + 2) % 5));
          p.setParamValue ("l4on", (float) (step % 2));
      }, true },
    { "effect_roll_every_style", false, true, false, true,
      [] (PlivenProcessor& p) { setParams (p, { { "mode", 1 }, { "roll", 1 }, { "humanize", 1 }, { "rollPitch", 5 } }); },
      [] (PlivenProcessor& p, int step) { p.setParamValue ("rollStyle", (float) (step % 3)); }, true },
    { "effect_fill_every_operation", false, true, false, true,
      [] (PlivenProcessor& p)
      {
          // A one-bar cycle that is all fill: sixteen segments of a sixteenth, every operation
          // within the first 72000 samples.
          setParams (p, { { "mode", 2 }, { "fillCycle", 0 }, { "fillLength", 2 } });
          p.editPattern ([] (pliven::Pattern&, auto&, pliven::FillProgram& fill)
                         {
                             fill.count = 16;
                             for (int i = 0; i < 16; ++i)
                             {
                                 const int op = i % 12;
                                 fill.segments[(size_t) i] = { (uint8_t) op, op == 9 ? 900.0f : 2.0f, op == 5 ? 3.0f : 0.5f };
                             }
                         }, false);
      } },
    { "effect_fill_whole_loop", false, true, false, true,
      [] (PlivenProcessor& p) { setParams (p, { { "mode", 2 }, { "fillAll", 1 }, { "fillAmount", 1 } }); } },
    { "effect_guide_clip", false, true, false, true,
      [] (PlivenProcessor& p)
      {
          p.loadGuide (writeGuideMidi());
          loadBuiltins (p, 5);
          setParams (p, { { "guide", 3 }, { "guideHear", 1 } });
      }, {}, true },
    { "effect_gap_layers_switching_guides", false, true, true, true,
      [] (PlivenProcessor& p)
      {
          loadBuiltins (p, 1);
          setParams (p, { { "l1trig", 4 }, { "l2trig", 3 }, { "l3band", 3 }, { "l4band", 2 } });
      },
      [] (PlivenProcessor& p, int step) { p.setParamValue ("guide", (float) (step % 5)); }, true },
    { "effect_complex_notes", false, true, false, true, complexNoteLayers, retuneOneComplexLayer, true },
    { "effect_complex_loops", false, true, false, true, complexLoopLayers, retuneOneComplexLayer, true },
    { "instrument_stereo", true, true, false, true, [] (PlivenProcessor&) {} },
    { "instrument_complex_notes", true, true, false, true, complexNoteLayers, retuneOneComplexLayer, true },
    { "instrument_builtins_following_notes", true, true, false, true,
      [] (PlivenProcessor& p)
      {
          loadBuiltins (p, 2);
          setParams (p, { { "l1notes", 1 }, { "l2notes", 1 }, { "l2warp", 3 }, { "l3trig", 2 }, { "guide", 2 } });
      },
      [] (PlivenProcessor& p, int step) { p.loadBuiltin ((step + 1) % 4, (step * 5) % 14); }, true },
    { "instrument_mono", true, false, false, true, [] (PlivenProcessor&) {} },
    { "instrument_stereo_stopped", true, true, false, false, [] (PlivenProcessor&) {} },
};

constexpr int blockSizes[] { 1, 2, 3, 7, 64, 128, 333, 512, 1024, 4096 };
constexpr int maxBlock = 4096;

class AudioThreadAllocation : public ::testing::TestWithParam<Scenario>
{
protected:
    pliventest::ScopedConfigHome config;
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_P (AudioThreadAllocation, ProcessBlockNeitherAllocatesNorLocks)
{
    const auto& sc = GetParam();
    std::unique_ptr<PlivenProcessor> p (new PlivenProcessor (1, sc.instrument ? 1 : 0));

    const auto width = sc.stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    if (! sc.instrument)
        layout.inputBuses.add (width, sc.sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (width);
    ASSERT_TRUE (p->setBusesLayout (layout));

    TestPlayHead playHead;
    playHead.playing = sc.playing;
    p->setPlayHead (&playHead);
    p->prepareToPlay (48000.0, maxBlock);
    sc.setUp (*p);
    p->serviceNonRealtime(); // publishes whatever the set-up changed, on this (the message) thread

    const int channels = std::max (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
    juce::AudioBuffer<float> storage (channels, maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (42);
    juce::int64 clock = 0;
    int blockCount = 0;
    int mostVoices = 0;

    // One block: a click every quarter second over low noise, a note on every fourth block.
    const auto runBlock = [&] (int n, bool arm) -> Counts
    {
        storage.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                storage.setSample (c, i, ((clock + i) % 12000 < 24 ? 0.8f : 0.0f) + 0.01f * (random.nextFloat() - 0.5f));
        midi.clear();
        if ((clock / std::max (n, 1)) % 4 == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (int) (clock % 24), (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 47 + (int) (clock % 24)), n - 1);
        }
        if (sc.everyBlock)
            sc.everyBlock (*p, playHead, blockCount);
        ++blockCount;

        Counts result;
        if (arm)
        {
            Armed guard;
            p->processBlock (storage, midi);
            result = counts;
        }
        else
            p->processBlock (storage, midi);
        clock += n;
        playHead.advance (n);
        mostVoices = std::max (mostVoices, (int) p->engine.activeVoices.load());
        return result;
    };

    // The first blocks may build tables that live for the module's life; after them, nothing.
    for (int i = 0; i < 8; ++i)
        runBlock (512, false);

    int step = 0;
    for (int round = 0; round < 2; ++round)
        for (int n : blockSizes)
        {
            const int blocks = n < 64 ? 200 : 6;
            for (int b = 0; b < blocks; ++b)
            {
                const auto c = runBlock (n, true);
                if (c.allocations != 0 || c.frees != 0 || c.locks != 0)
                {
                    reporting = true;
                    ADD_FAILURE() << sc.label << ", block size " << n << ", block " << b << " of round " << round << ": "
                                  << c.allocations << " allocations (the first of " << c.firstAllocationSize << " bytes), "
                                  << c.frees << " frees, " << c.locks << " locks";
                    reporting = false;
                    p->setPlayHead (nullptr);
                    return;
                }
            }
            // Let the message thread do its share between block sizes, as it does in a host.
            if (sc.between)
                sc.between (*p, step++);
            p->serviceNonRealtime();
        }
    p->setPlayHead (nullptr);
    if (sc.mustSound)
    {
        EXPECT_GT (mostVoices, 0) << sc.label << ": no layer voice played, so the voices went unchecked";
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, AudioThreadAllocation, ::testing::ValuesIn (scenarios),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (AudioThreadAllocationCounters, SeeAllocationsAndLocksWhileArmed)
{
    std::mutex m;
    Counts c;
    {
        Armed guard;
        auto* v = new std::vector<int> (100);
        delete v;
        m.lock();
        m.unlock();
        c = counts;
    }
    EXPECT_EQ (c.allocations, 2);
    EXPECT_EQ (c.frees, 2);
    EXPECT_EQ (c.locks, 1);

    // Disarmed, nothing is counted.
    counts = {};
    auto* v = new int (3);
    delete v;
    EXPECT_EQ (counts.allocations, 0);
}
} // namespace
