/*
 * Tests how PlivenProcessor, driven through the ProcessorTest fixture, describes a layer as text,
 * picks a loop length in beats with its locked flag, and chooses a slice mode for a newly applied
 * sample. Further tests check that only a layer's first sample sets its parameters, how a failed
 * apply is reported, that the sample cache is keyed by hash and rate, and how guide onsets become
 * clip notes. Every sample comes from makeSample, then has the fields under test overwritten.
 */
#include "ProcessorTestKit.h"

#include "RenderSnapshot.h"

namespace applyloadedsamplestest
{

using slottest::ProcessorTest;

namespace
{
// Builds a sample at a constant 0.1 level on both channels; with withAudio false, frames is still
// set but left and right stay empty, for tests that only need lengths and onsets.
std::shared_ptr<pliven::SampleData> makeSample (int frames, double rate = 48000.0, bool withAudio = true)
{
    auto sample = std::make_shared<pliven::SampleData>();
    sample->name = "made";
    sample->rate = rate;
    sample->sourceRate = rate;
    sample->frames = frames;
    if (withAudio)
    {
        sample->left.assign ((size_t) frames, 0.1f);
        sample->right.assign ((size_t) frames, 0.1f);
    }
    sample->peak = 0.1f;
    sample->overviewMin.assign (1400, 0.0f);
    sample->overviewMax.assign (1400, 0.1f);
    return sample;
}

// The separator that describeLayer puts between the parts of a description, given as UTF-8 bytes.
const juce::String dot = juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
} // namespace

TEST_F (ProcessorTest, DescribingALayer)
{
    struct Case
    {
        const char* what;
        double sampleBars, sampleBpm, layerBars;
        float rootPitch;
        int layerRoot, key;
        bool oneShot;
        juce::String expected;
    };
    // A 192000-frame sample at 48 kHz lasts 4.0 s, the "phrase" length shown when the layer's bars
    // is -1. Both 60.4 and 60.5 are expected to read as C3. A layer root of 69 replaces the
    // sample's 40 and reads as A3. A one-shot shows no key.
    const std::vector<Case> cases {
        { "detected 2 bars", 2.0, 120.0, 0.0, -1.0f, -1, -1, false, "2 bars @ 120.0" + dot + "unpitched" },
        { "set to one bar", 2.0, 120.0, 1.0, -1.0f, -1, -1, false, "1 bar" + dot + "unpitched" },
        { "half a bar", 0.0, 0.0, 0.5, 60.4f, -1, 21, false, "0.50 bars" + dot + "root C3" + dot + "A minor" },
        { "free", 2.0, 120.0, -1.0, 60.5f, -1, 0, false, "phrase 4.0 s" + dot + "root C3" + dot + "C major" },
        { "root set", 1.5, 90.0, 0.0, 40.0f, 69, 7, false, "1.5 bars @ 90.0" + dot + "root A3" + dot + "G major" },
        { "one-shot", 0.0, 0.0, 0.0, 36.0f, -1, 3, true, "one-shot" + dot + "root C1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto sample = makeSample (192000);
        sample->bars = c.sampleBars;
        sample->bpm = c.sampleBpm;
        sample->rootPitch = c.rootPitch;
        sample->key = c.key;
        sample->oneShot = c.oneShot;
        processor->editLayer (0, [&] (PlivenProcessor::Layer& l)
        {
            l.source = 1;
            l.sample = sample;
            l.bars = c.layerBars;
            l.root = c.layerRoot;
        }, false);
        EXPECT_EQ (processor->describeLayer (0), c.expected);
    }

    // A layer with a path but no sample is described by its file name alone.
    processor->editLayer (1, [] (PlivenProcessor::Layer& l) { l.source = 1; l.path = "/samples/gone/kick.wav"; }, false);
    EXPECT_EQ (processor->describeLayer (1), "Missing: kick.wav");
    EXPECT_EQ (processor->describeLayer (2), "");
    // An index past the layers is expected to give the same text as slot 4.
    EXPECT_EQ (processor->describeLayer (99), processor->describeLayer (4));
}

TEST_F (ProcessorTest, LoopLengthRule)
{
    struct Case
    {
        const char* what;
        double layerBars, sampleBars;
        int start, end;
        double beats;
        bool locked;
    };
    // 48 kHz at the snapshot tempo of 120: one beat is 24000 frames.
    const std::vector<Case> cases {
        { "free, 2.2 beats", -1.0, 0.0, 0, 52800, 4.0, false },
        { "free, 9 beats", -1.0, 0.0, 0, 216000, 16.0, false },
        { "free, 700 beats", -1.0, 0.0, 0, 16800000, 256.0, false },
        { "automatic, half of 2 detected bars", 0.0, 2.0, 0, 96000, 4.0, true },
        { "set to 8 bars", 8.0, 0.0, 0, 1000, 32.0, true },
        { "automatic, nothing detected", 0.0, 0.0, 0, 100000, 8.0, false },
        { "tiny region", -1.0, 0.0, 500, 500, 4.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlivenProcessor::Layer layer;
        layer.source = 1;
        // The sample is at least as long as the region, and 192000 frames when the region is
        // shorter.
        layer.sample = makeSample (juce::jmax (c.end, 192000), 48000.0, false);
        layer.sample->bars = c.sampleBars;
        layer.start = c.start;
        layer.end = c.end;
        layer.bars = c.layerBars;
        // loopBeats writes the flag through a reference, so it starts opposite to the expected
        // value to show that it was written.
        bool locked = ! c.locked;
        EXPECT_DOUBLE_EQ (processor->loopBeats (layer, locked), c.beats);
        EXPECT_EQ (locked, c.locked);
    }

    bool locked = true;
    EXPECT_DOUBLE_EQ (processor->loopBeats (PlivenProcessor::Layer {}, locked), 4.0);
    EXPECT_FALSE (locked);
}

TEST_F (ProcessorTest, SliceModesOfANewSample)
{
    struct Case { int onsets; bool oneShot; int mode; };
    // Three onsets give mode 0 and two or none give 2. A one-shot gives 6, with a single slice at
    // frame 0.
    const std::vector<Case> cases { { 3, false, 0 }, { 2, false, 2 }, { 2, true, 6 }, { 0, false, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.onsets);
        auto sample = makeSample (96000);
        sample->oneShot = c.oneShot;
        for (int i = 0; i < c.onsets; ++i)
        {
            sample->onsets.push_back (i * 20000);
            sample->onsetStrengths.push_back (0.5f);
            sample->onsetEnds.push_back (i * 20000 + 10000);
        }
        // A distinct hash per case, such as "test:2s", so that no two cases share a hash.
        sample->hash = "test:" + juce::String (c.onsets) + (c.oneShot ? "s" : "");
        processor->applyLoadedSample (0, sample, false, {});
        EXPECT_EQ (processor->copyLayer (0).sliceMode, c.mode);
        if (c.mode == 6)
        {
            EXPECT_EQ (processor->copyLayer (0).slices, (std::vector<int32_t> { 0 }));
        }
    }
}

TEST_F (ProcessorTest, AutoConfigurationOnlyForAFirstSample)
{
    auto loop = makeSample (96000);
    loop->beatLoop = true;
    loop->bars = 1.0;
    loop->rootPitch = -1.0f;
    loop->hash = "test:loop";
    processor->setParamValue ("l2on", 0.0f);
    // A beat loop on an empty, switched-off layer turns it on with trigger 0, notes 0 and fold 1.
    // The notice passed in leads the status text, followed by the layer and sample name.
    processor->applyLoadedSample (1, loop, true, "Notice.");
    EXPECT_EQ (processor->getParamValue ("l2on"), 1.0f);
    EXPECT_EQ (processor->getParamValue ("l2trig"), 0.0f);
    EXPECT_EQ (processor->getParamValue ("l2notes"), 0.0f);
    EXPECT_EQ (processor->getParamValue ("l2fold"), 1.0f);
    EXPECT_TRUE (processor->getStatus().startsWith ("Notice.  Layer 2: made"));

    processor->setParamValue ("l2trig", 3.0f);
    auto tone = makeSample (48000);
    tone->rootPitch = 57.0f;
    tone->hash = "test:tone";
    // A second sample on the same layer leaves the parameters alone but still replaces the sample.
    processor->applyLoadedSample (1, tone, true, {});
    EXPECT_EQ (processor->getParamValue ("l2trig"), 3.0f); // the user's settings stay
    EXPECT_EQ (processor->copyLayer (1).sample, tone);
}

TEST_F (ProcessorTest, AFailedApplyClearsLoadingAndReports)
{
    // With no sample, the status is a default message unless a message is passed, which is shown
    // instead. The layer's source stays 0.
    processor->applyLoadedSample (2, nullptr, true, {});
    EXPECT_EQ (processor->getStatus(), "Could not load the sample.");
    processor->applyLoadedSample (2, nullptr, true, "Cannot decode x.wav");
    EXPECT_EQ (processor->getStatus(), "Cannot decode x.wav");
    EXPECT_EQ (processor->copyLayer (2).source, 0);
}

TEST_F (ProcessorTest, TheCacheIsKeyedByRateAndHoldsNothingAlive)
{
    auto sample = makeSample (1000, 48000.0);
    sample->hash = "0123456789abcdef0123456789abcdef";
    // Lookup is by the hash string, and an empty hash finds nothing.
    processor->cacheInsert (sample);
    EXPECT_EQ (processor->cacheLookup (sample->hash), sample);
    EXPECT_EQ (processor->cacheLookup (""), nullptr);

    processor->prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor->cacheLookup (sample->hash), nullptr); // cached at 48000: a miss at 44100
    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor->cacheLookup (sample->hash), sample);

    const auto hash = sample->hash;
    // Once the test drops its only reference, the cache no longer returns the sample.
    sample.reset();
    EXPECT_EQ (processor->cacheLookup (hash), nullptr);
}

TEST_F (ProcessorTest, GuideHitsBecomeClipNotes)
{
    // One bar at 120 BPM with five hits.
    auto guide = makeSample (96000);
    guide->bars = 1.0;
    for (int i = 0; i < 5; ++i)
    {
        // At 120 BPM and 48 kHz a beat is 24000 frames, so hits 19200 frames apart fall 0.8 beats
        // apart and last 4800 frames, which is 0.2 beats.
        guide->onsets.push_back (i * 19200);
        guide->onsetEnds.push_back (i * 19200 + 4800);
        guide->onsetStrengths.push_back (i == 0 ? 0.05f : 0.9f);
    }
    const auto clip = processor->guideClipFromSample (*guide);
    EXPECT_DOUBLE_EQ (clip.length, 4.0);
    ASSERT_EQ (clip.notes.size(), 5u);
    EXPECT_DOUBLE_EQ (clip.notes[1].beat, 0.8);
    EXPECT_DOUBLE_EQ (clip.notes[1].duration, 0.2);
    // A weak first hit of strength 0.05 is expected at velocity 0.1, and every note at pitch 128.
    EXPECT_FLOAT_EQ (clip.notes[0].velocity, 0.1f);
    EXPECT_EQ (clip.notes[0].pitch, 128);

    auto busy = makeSample (1600000, 48000.0, false);
    for (int i = 0; i < 1500; ++i)
    {
        busy->onsets.push_back (i * 1000);
        busy->onsetEnds.push_back (i * 1000 + 500);
        busy->onsetStrengths.push_back (0.5f);
    }
    const auto many = processor->guideClipFromSample (*busy);
    // 1500 onsets yield only 1000 notes.
    EXPECT_EQ (many.notes.size(), 1000u);
    EXPECT_DOUBLE_EQ (many.length, 128.0); // 66.7 beats at 120 BPM round up to 128
}

} // namespace applyloadedsamplestest
