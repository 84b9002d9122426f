// The processor's block processing as a host drives it: the effect is a bit-exact delay by its
// latency for any rate, block size and layout; the instrument is silent without layers; the
// transport comes from the play head or the processor's own clock; at most 512 notes a block.

#include "PlivenProcessor.h"
#include "SampleData.h"
#include "ScopedConfigHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace blockprocessingtest
{

namespace
{
/** A deterministic track with loud peaks above the soft clip, exact zeros and negative zeros. */
std::vector<float> track (size_t length, uint32_t seed)
{
    std::vector<float> out (length);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-0.95f, 0.95f);
    for (size_t i = 0; i < length; ++i)
        out[i] = (i % 97 == 0) ? -0.0f : (i % 101 == 0 ? 0.0f : value (random));
    return out;
}

/** Bit for bit: a negative zero must come out as a negative zero. */
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

class BlockProcessing : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    pliventest::ScopedConfigHome config;

    std::unique_ptr<PlivenProcessor> make (bool instrument)
    {
        return std::unique_ptr<PlivenProcessor> (new PlivenProcessor (0, instrument ? 1 : 0));
    }

    static void setMono (PlivenProcessor& p)
    {
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        ASSERT_TRUE (p.setBusesLayout (layout));
    }

    /** Runs the track through the processor in place with the given block sizes (cycled) and
        checks every output sample against the input latency samples earlier. */
    static void expectDelayedBitExact (PlivenProcessor& p, int channels, const std::vector<int>& sizes, size_t total)
    {
        const auto left = track (total, 1);
        const auto right = track (total, 2);
        const int latency = p.engine.latency;
        ASSERT_EQ (p.getLatencySamples(), latency);

        juce::AudioBuffer<float> buffer (std::max (channels, p.getTotalNumInputChannels()), 4096);
        juce::MidiBuffer midi;
        size_t at = 0, next = 0, mismatches = 0;
        while (at < total)
        {
            const int n = (int) std::min ((size_t) sizes[next++ % sizes.size()], total - at);
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            buffer.clear();
            std::memcpy (buffer.getWritePointer (0), left.data() + at, (size_t) n * sizeof (float));
            if (channels > 1)
                std::memcpy (buffer.getWritePointer (1), right.data() + at, (size_t) n * sizeof (float));
            p.processBlock (buffer, midi);

            for (int i = 0; i < n; ++i)
            {
                const auto t = (int64_t) (at + (size_t) i) - latency;
                const float wantL = t < 0 ? 0.0f : left[(size_t) t];
                const float wantR = t < 0 ? 0.0f : right[(size_t) t];
                if (! sameBits (buffer.getSample (0, i), wantL) || (channels > 1 && ! sameBits (buffer.getSample (1, i), wantR)))
                    if (mismatches++ < 5)
                        ADD_FAILURE() << "sample " << at + (size_t) i << " block " << n;
            }
            at += (size_t) n;
        }
        EXPECT_EQ (mismatches, 0u);
    }
};
} // namespace

TEST_F (BlockProcessing, EffectIsTheInputDelayedByItsLatencyForEveryBlockSize)
{
    auto p = make (false);
    p->prepareToPlay (48000.0, 4096);
    ASSERT_EQ (p->getLatencySamples(), 3840);

    std::vector<int> all (4096);
    for (int k = 0; k < 4096; ++k)
        all[(size_t) k] = k + 1;
    expectDelayedBitExact (*p, 2, all, 4096u * 4097u / 2u);
}

TEST_F (BlockProcessing, EffectDelayIsBitExactAtEveryRateInMonoAndStereo)
{
    std::mt19937 random (7);
    std::uniform_int_distribution<int> size (1, 4096);
    std::vector<int> randomSizes (300);
    for (auto& s : randomSizes)
        s = size (random);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (channels) + " channels");
            auto p = make (false);
            if (channels == 1)
                setMono (*p);
            p->prepareToPlay (rate, 4096);
            EXPECT_EQ (p->getLatencySamples(), (int) std::lround (0.08 * rate));
            expectDelayedBitExact (*p, channels, { 1, 2, 3, 7, 64, 255, 256, 257, 1000, 4096 }, (size_t) (1.5 * rate));
            p->prepareToPlay (rate, 4096); // starts the delay line afresh
            expectDelayedBitExact (*p, channels, randomSizes, (size_t) (2.0 * rate));
        }
}

TEST_F (BlockProcessing, InstrumentIsSilentWithoutLayers)
{
    auto p = make (true);
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 0);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < 50; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.5f); // whatever the host left there
        if (block == 10)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
        p->processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }
    EXPECT_EQ (peak, 0.0f);
}

TEST_F (BlockProcessing, WithoutPlayHeadTheOwnClockRunsFromBeatZeroAt120)
{
    auto p = make (false);
    for (const double rate : { 44100.0, 96000.0 })
    {
        p->prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (2, 300);
        juce::MidiBuffer midi;
        buffer.clear();
        for (int block = 0; block < 4; ++block)
        {
            p->processBlock (buffer, midi);
            EXPECT_NEAR (p->engine.songBeat.load(), block * 300 * 120.0 / (rate * 60.0), 1e-12);
            EXPECT_TRUE (p->engine.playing.load());
            EXPECT_EQ (p->engine.tempo.load(), 120.0);
        }
    }
}

TEST_F (BlockProcessing, PlayHeadValuesAreTakenOnlyWhenUsable)
{
    auto p = make (false);
    p->prepareToPlay (48000.0, 512);
    FixedPlayHead head;
    p->setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    buffer.clear();

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (140.0);
    info.setPpqPosition (8.0);
    info.setIsPlaying (false);
    head.position = info;
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->engine.tempo.load(), 140.0);
    EXPECT_EQ (p->engine.songBeat.load(), 8.0);
    EXPECT_FALSE (p->engine.playing.load());

    // A tempo of 10 BPM is refused; a position without a song position runs the own clock,
    // which plays even though the host is stopped.
    info = {};
    info.setBpm (10.0);
    info.setIsPlaying (false);
    head.position = info;
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->engine.tempo.load(), 120.0);
    EXPECT_EQ (p->engine.songBeat.load(), 0.0);
    EXPECT_TRUE (p->engine.playing.load());

    // A song position that is not finite also means the own clock.
    info.setPpqPosition (std::numeric_limits<double>::infinity());
    info.setBpm (std::numeric_limits<double>::quiet_NaN());
    head.position = info;
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->engine.tempo.load(), 120.0);
    EXPECT_NEAR (p->engine.songBeat.load(), 480 * 2.0 / 48000.0, 1e-12);
    EXPECT_TRUE (p->engine.playing.load());
    p->setPlayHead (nullptr);
}

TEST_F (BlockProcessing, AtMost512NotesABlockAndOtherMessagesTakeNoPlace)
{
    auto p = make (false);
    p->prepareToPlay (48000.0, 1024);
    p->setParamValue ("guide", 2.0f); // MIDI in: every note-on is a guide note
    juce::AudioBuffer<float> buffer (2, 1024);
    buffer.clear();

    auto countGuideNotes = [&] {
        int count = 0;
        pliven::HitEvent e;
        while (p->engine.hitRing.pop (e))
            count += e.kind == 0 ? 1 : 0;
        return count;
    };

    juce::MidiBuffer midi;
    for (int k = 0; k < 600; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 30 + k % 60, (juce::uint8) 90), k);
    p->processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (countGuideNotes(), 512);

    midi.clear();
    for (int k = 0; k < 520; ++k)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, k % 128), k);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0), 900);   // a note-off
    midi.addEvent (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 127), 1000);
    p->processBlock (buffer, midi);
    EXPECT_EQ (countGuideNotes(), 1);
}

TEST_F (BlockProcessing, ChannelsBeyondTheMainBusAreCleared)
{
    auto p = make (false);
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p->setBusesLayout (layout));
    p->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (4, 256);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, 0.25f);
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 256), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 256), 0.0f);
}

TEST_F (BlockProcessing, SidechainBusFeedsTheGuide)
{
    auto p = make (false);
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (p->setBusesLayout (layout));
    p->prepareToPlay (48000.0, 512);
    p->setParamValue ("guide", 4.0f);

    juce::AudioBuffer<float> buffer (3, 512);
    juce::MidiBuffer midi;
    int guideHits = 0;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        if (block == 10)
            for (int i = 0; i < 400; ++i)
                buffer.setSample (2, i, 0.8f * std::exp (-i / 60.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
        p->processBlock (buffer, midi);
        pliven::HitEvent e;
        while (p->engine.hitRing.pop (e))
            guideHits += e.kind == 0 ? 1 : 0;
    }
    EXPECT_EQ (p->engine.effectiveGuide.load(), 4);
    EXPECT_EQ (guideHits, 1);
}

TEST_F (BlockProcessing, NonFiniteInputLeavesNoTraceOnceTheInputIsFiniteAgain)
{
    // The first layer plays a tone on every hit of the track.
    std::unique_ptr<PlivenProcessor> p (new PlivenProcessor (0, 0));
    p->prepareToPlay (48000.0, 512);
    auto tone = std::make_shared<pliven::SampleData>();
    tone->name = "tone";
    tone->hash = "test:tone";
    tone->frames = 24000;
    for (int i = 0; i < tone->frames; ++i)
        tone->left.push_back (0.5f * (float) std::sin (0.05 * i));
    tone->right = tone->left;
    tone->overviewMin.assign (pliven::overviewPoints, -0.5f);
    tone->overviewMax.assign (pliven::overviewPoints, 0.5f);
    tone->oneShot = true;
    tone->rootPitch = 60.0f;
    p->applyLoadedSample (0, tone, true, "loaded tone");
    p->setParamValue ("l1on", 1.0f);
    p->setParamValue ("l1trig", 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    int64_t written = 0, firstFiniteInput = -1, bad = 0;
    int mostVoices = 0;
    for (int block = 0; block < 400; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const int64_t at = written + i;
            float v = (at % 12000) < 300 ? 0.8f * std::exp (-(float) (at % 12000) / 60.0f) * ((at & 1) ? 1.0f : -1.0f) : 0.0f;
            if (block >= 20 && block < 40)
                v = (i % 3 == 0) ? nan : (i % 3 == 1 ? inf : -inf);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        if (block == 40)
            firstFiniteInput = written;
        p->processBlock (buffer, midi);
        mostVoices = std::max (mostVoices, p->engine.activeVoices.load());
        for (int i = 0; i < 512; ++i)
            if (firstFiniteInput >= 0 && written + i >= firstFiniteInput + p->getLatencySamples())
                if (! std::isfinite (buffer.getSample (0, i)) || ! std::isfinite (buffer.getSample (1, i)))
                    ++bad;
        written += 512;
    }
    EXPECT_EQ (bad, 0);
    EXPECT_GT (mostVoices, 0);
}

} // namespace blockprocessingtest
