// The audio thread takes no lock and allocates nothing. This executable replaces the global
// allocation functions and interposes the pthread lock calls with counting versions that count
// only while armed on the calling thread, and arms them around the processor's processBlock
// (called directly: JUCE's VST3 wrapper copies a small vector per bus per block on its own).
//
// To cover a new path of the block processing, add a Scenario below.

#include "PlivenProcessor.h"
#include "ScopedConfigHome.h"

#include <gtest/gtest.h>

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
/** A transport running at 120 bpm in 4/4, as a DAW's play head. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / 48000.0);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition ((double) position / 24000.0);
        info.setPpqPositionOfLastBarStart (std::floor ((double) position / 96000.0) * 4.0);
        info.setIsPlaying (playing);
        return info;
    }

    juce::int64 position = 0;
    bool playing = true;
};

/** One configuration of the processor whose block processing is checked. */
struct Scenario
{
    const char* label;
    bool instrument;
    bool stereo;
    bool sidechain;
    bool playing;
    std::function<void (PlivenProcessor&)> setUp;
};

void setParams (PlivenProcessor& p, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        p.setParamValue (id, value);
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
    { "instrument_stereo", true, true, false, true, [] (PlivenProcessor&) {} },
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
        playHead.position = clock;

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
        return result;
    };

    // The first blocks may build tables that live for the module's life; after them, nothing.
    for (int i = 0; i < 8; ++i)
        runBlock (512, false);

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
            p->serviceNonRealtime();
        }
    p->setPlayHead (nullptr);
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
