// The processor as the host meets it: buses and the layouts it accepts, simple properties,
// preparation for any rate, the host program calls, allocation and destruction.

#include "PlivenProcessor.h"
#include "ScopedConfigHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace processorshelltest
{

namespace
{
// Gives each test a scoped config home and an initialised JUCE GUI environment. Members are built
// in declaration order, so the config home exists before the initialiser and is torn down after
// it.
class ProcessorShellTest : public ::testing::Test
{
protected:
    // The second constructor argument chooses the build, as the tests below observe: nonzero gives
    // the instrument with no inputs, zero gives the effect.
    static std::unique_ptr<PlivenProcessor> make (bool instrument)
    {
        return std::unique_ptr<PlivenProcessor> (new PlivenProcessor (1, instrument ? 1 : 0));
    }

    pliventest::ScopedConfigHome config;
    juce::ScopedJuceInitialiser_GUI gui;
};

using Set = juce::AudioChannelSet;

// The effect has two input buses and one stereo output. The inputs are the main stereo bus and a
// side-chain that is stereo by default but stays off until a layout enables it.
TEST_F (ProcessorShellTest, EffectHasInputOutputAndADisabledSideChain)
{
    auto p = make (false);
    EXPECT_EQ (p->getName(), "Orlenby PLIVEN");
    ASSERT_EQ (p->getBusCount (true), 2);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (p->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (p->getBus (true, 1)->isEnabled());
    EXPECT_FALSE (p->getBus (true, 1)->isEnabledByDefault());
    EXPECT_EQ (p->getBus (true, 1)->getDefaultLayout(), Set::stereo());
    EXPECT_FALSE (p->isInstrument);
}

// The instrument build exposes no input bus at all.
TEST_F (ProcessorShellTest, InstrumentHasOneStereoOutputOnly)
{
    auto p = make (true);
    EXPECT_EQ (p->getName(), "Orlenby PLIVEN Instrument");
    EXPECT_EQ (p->getBusCount (true), 0);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (p->isInstrument);
}

// Both builds report a 2 s tail, take MIDI without producing it, have an editor, and start with an
// empty undo history.
TEST_F (ProcessorShellTest, ReportsItsSimpleProperties)
{
    for (bool instrument : { false, true })
    {
        auto p = make (instrument);
        EXPECT_EQ (p->getTailLengthSeconds(), 2.0);
        EXPECT_TRUE (p->acceptsMidi());
        EXPECT_FALSE (p->producesMidi());
        EXPECT_TRUE (p->hasEditor());
        EXPECT_FALSE (p->undoManager.canUndo()) << "the start sequence leaves no undo step";
    }
}

// One row of the layout table: label appears in failure messages, inputs and outputs list the
// buses in order, and accepted is the expected answer.
struct LayoutCase
{
    const char* label;
    bool instrument;
    std::vector<Set> inputs, outputs;
    bool accepted;
};

// The effect needs a main input and output of the same width, either mono or stereo, plus a
// side-chain that is disabled, mono or stereo in any combination. The instrument needs one mono or
// stereo output and accepts an input bus only when it is disabled.
TEST_F (ProcessorShellTest, AcceptsOnlyTheLayoutsItCanProcess)
{
    const Set none = Set::disabled(), mono = Set::mono(), stereo = Set::stereo();
    const LayoutCase cases[] {
        { "effect stereo/stereo", false, { stereo, none }, { stereo }, true },
        { "effect mono/mono", false, { mono, none }, { mono }, true },
        { "effect mono in, stereo out", false, { mono, none }, { stereo }, false },
        { "effect stereo in, mono out", false, { stereo, none }, { mono }, false },
        { "effect mono/mono with a stereo side-chain", false, { mono, stereo }, { mono }, true },
        { "effect stereo/stereo with a mono side-chain", false, { stereo, mono }, { stereo }, true },
        { "effect with a 5.1 side-chain", false, { stereo, Set::create5point1() }, { stereo }, false },
        { "effect without a main input", false, { none, none }, { stereo }, false },
        { "effect without an output", false, { stereo, none }, { none }, false },
        { "effect quad/quad", false, { Set::quadraphonic(), none }, { Set::quadraphonic() }, false },
        { "effect without buses", false, {}, {}, false },
        { "instrument stereo", true, {}, { stereo }, true },
        { "instrument mono", true, {}, { mono }, true },
        { "instrument without an output", true, {}, { none }, false },
        { "instrument with an enabled input", true, { stereo }, { stereo }, false },
        { "instrument with a disabled input", true, { none }, { stereo }, true },
        { "instrument 5.1", true, {}, { Set::create5point1() }, false },
    };
    // isBusesLayoutSupported is only queried and never applied, so the same two processors answer
    // every row.
    auto effect = make (false);
    auto instrument = make (true);
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Empty vectors give a layout with no buses on that side, as in the rows without buses and
        // most instrument rows.
        layout.inputBuses.addArray (c.inputs.data(), (int) c.inputs.size());
        layout.outputBuses.addArray (c.outputs.data(), (int) c.outputs.size());
        auto& p = c.instrument ? *instrument : *effect;
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.label;
    }
}

// This test applies a layout for real: a mono main bus plus the stereo side-chain gives 1 + 2 = 3
// input channels.
TEST_F (ProcessorShellTest, EffectCanBeSetToMonoAndToAnEnabledSideChain)
{
    auto p = make (false);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (Set::mono(), Set::stereo());
    layout.outputBuses.add (Set::mono());
    ASSERT_TRUE (p->setBusesLayout (layout));
    EXPECT_EQ (p->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 1);
    EXPECT_TRUE (p->getBus (true, 1)->isEnabled());
    EXPECT_EQ (p->getTotalNumInputChannels(), 3);

    // A stereo output against a mono input is one of the refused pairs from the table, so
    // setBusesLayout returns false.
    layout.outputBuses.getReference (0) = Set::stereo();
    EXPECT_FALSE (p->setBusesLayout (layout));
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 1) << "a refused layout leaves the buses as they were";
}

// The expected effect latency for one prepared rate.
struct RateCase
{
    double rate;
    int effectLatency;
};

// Effect latency is 0.08 s at the prepared rate, for example 0.08 * 44100 = 3528 and 0.08 * 8000 =
// 640. Zero, negative, NaN and infinite rates all report 3840, the 48 kHz figure, while the
// instrument reports 0 at every rate.
TEST_F (ProcessorShellTest, PreparesForAnyRateAndReportsTheLatency)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const RateCase cases[] {
        { 44100.0, 3528 }, { 48000.0, 3840 }, { 96000.0, 7680 }, { 22050.0, 1764 }, { 192000.0, 15360 },
        { 8000.0, 640 }, { 0.0, 3840 }, { -44100.0, 3840 }, { nan, 3840 }, { -inf, 3840 }, { inf, 3840 },
    };
    auto effect = make (false);
    auto instrument = make (true);
    EXPECT_EQ (effect->getLatencySamples(), 3840) << "prepared for 48000 Hz by the constructor";
    EXPECT_EQ (instrument->getLatencySamples(), 0);
    for (const auto& c : cases)
    {
        // The same processor is re-prepared case after case. The invalid rates follow 8000 Hz yet
        // give 3840, so they fall back to 48 kHz instead of keeping the previous rate.
        effect->prepareToPlay (c.rate, 512);
        EXPECT_EQ (effect->getLatencySamples(), c.effectLatency) << "rate " << c.rate;
        instrument->prepareToPlay (c.rate, 512);
        EXPECT_EQ (instrument->getLatencySamples(), 0) << "rate " << c.rate;
    }
}

// Block sizes from -1 up to 65536 all leave the latency at the 48 kHz value of 3840.
TEST_F (ProcessorShellTest, AnyBlockSizeInPrepareIsAccepted)
{
    auto p = make (false);
    for (int block : { 0, -1, 1, 7, 4096, 65536 })
    {
        p->prepareToPlay (48000.0, block);
        EXPECT_EQ (p->getLatencySamples(), 3840) << "block " << block;
    }
}

// Without prepareToPlay the effect delays by the 48 kHz latency. The samples at index 0 come out
// unchanged 3840 samples later in each channel, and index 0 then reads 0. A 4096-frame buffer is
// enough to contain that position.
TEST_F (ProcessorShellTest, ProcessesBeforeTheFirstPrepareAsAt48kHz)
{
    auto p = make (false);
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (1, 0, -0.25f);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 3840), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 3840), -0.25f);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
}

// A zero-length buffer and a buffer with no channels must both be processed without failing.
TEST_F (ProcessorShellTest, EmptyAndOversizedBuffersAreHarmless)
{
    auto p = make (false);
    p->prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    EXPECT_NO_FATAL_FAILURE (p->processBlock (empty, midi));
    juce::AudioBuffer<float> noChannels (0, 64);
    EXPECT_NO_FATAL_FAILURE (p->processBlock (noChannels, midi));

    // More samples than announced, and more channels than the buses: the extra channels are silenced.
    juce::AudioBuffer<float> big (6, 8192);
    for (int c = 0; c < 6; ++c)
        juce::FloatVectorOperations::fill (big.getWritePointer (c), 0.25f, 8192);
    // 8192 samples exceed the announced block of 512, and channels 2 to 5 lie beyond the two
    // channels of the stereo buses.
    p->processBlock (big, midi);
    for (int c = 2; c < 6; ++c)
        EXPECT_EQ (big.getMagnitude (c, 0, 8192), 0.0f) << "channel " << c;
}

// Each valid program index has a non-empty name. Any out-of-range index, from INT_MIN to INT_MAX,
// yields an empty name, and selecting one changes neither the current program nor the preset name.
TEST_F (ProcessorShellTest, ProgramCallsIgnoreOutOfRangeIndices)
{
    for (bool instrument : { false, true })
    {
        auto p = make (instrument);
        const int n = p->getNumPrograms();
        ASSERT_GE (n, 1);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE (p->getProgramName (i).isNotEmpty()) << i;
        for (int outside : { -1, n, n + 1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
            EXPECT_EQ (p->getProgramName (outside), juce::String()) << outside;

        const int current = p->getCurrentProgram();
        const auto preset = p->getPresetName();
        EXPECT_TRUE (juce::isPositiveAndBelow (current, n));
        for (int outside : { -1, n, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
        {
            p->setCurrentProgram (outside);
            // A service tick runs after each call, so a change that took effect there would also
            // be caught.
            p->serviceNonRealtime();
            EXPECT_EQ (p->getCurrentProgram(), current) << outside;
            EXPECT_EQ (p->getPresetName(), preset) << outside;
        }
    }
}

// The processor uses the named start preset when the program list offers it, and otherwise starts
// from program 0.
TEST_F (ProcessorShellTest, StartsFromTheBuildsStartPresetWhenItExists)
{
    for (bool instrument : { false, true })
    {
        auto p = make (instrument);
        const juce::String start = instrument ? "Follow - Notes + Rhythm" : "Follow - Hit On Every Hit";
        bool offered = false;
        for (int i = 0; i < p->getNumPrograms(); ++i)
            offered = offered || p->getProgramName (i) == start;
        EXPECT_EQ (p->getPresetName(), offered ? start : p->getProgramName (0)) << (instrument ? "instrument" : "effect");
    }
}

// Three instances alternate effect, instrument, effect through i % 2. Each address must be a
// multiple of 64, and deletion is exercised through both the Timer base pointer and the
// AudioProcessor base pointer.
TEST_F (ProcessorShellTest, IsAllocatedOn64ByteBoundariesAndFreedThroughEitherBase)
{
    for (int i = 0; i < 3; ++i)
    {
        auto* p = new PlivenProcessor (0, i % 2);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % 64, 0u);
        if (i == 2)
            delete static_cast<juce::Timer*> (p);
        else
            delete static_cast<juce::AudioProcessor*> (p);
    }
}
} // namespace

} // namespace processorshelltest
