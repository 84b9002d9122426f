// The hand-off of render snapshots and guide clips to the audio thread and back. Freeing is
// checked by the sanitizer build (AddressSanitizer with its leak checker): a snapshot freed
// twice, used after being freed or never freed fails there.

#include "PlivenProcessor.h"
#include "SampleData.h"
#include "ScopedConfigHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace snapshothandofftest
{

namespace
{
std::shared_ptr<pliven::SampleData> quietSample (const juce::String& name, int frames = 48000)
{
    auto s = std::make_shared<pliven::SampleData>();
    s->name = name;
    s->hash = "test:" + name;
    s->frames = frames;
    s->left.assign ((size_t) frames, 0.0f);
    s->right.assign ((size_t) frames, 0.0f);
    s->overviewMin.assign (pliven::overviewPoints, 0.0f);
    s->overviewMax.assign (pliven::overviewPoints, 0.0f);
    s->oneShot = true;
    return s;
}

/** Restores a model whose guide clip has the given number of notes, which publishes it. */
void publishClipWithNotes (PlivenProcessor& processor, int notes)
{
    juce::ValueTree clip ("CLIP", { { "length", 16.0 } });
    for (int k = 0; k < notes; ++k)
        clip.appendChild (juce::ValueTree ("NOTE", { { "beat", k * 0.5 }, { "duration", 0.25 },
                                                     { "pitch", 60 + k % 12 }, { "velocity", 0.8 } }), nullptr);
    processor.readProgram (juce::ValueTree ("PROGRAM", {}, { clip }));
}

class SnapshotHandOff : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    pliventest::ScopedConfigHome config;
    std::unique_ptr<PlivenProcessor> p { new PlivenProcessor (0, 0) };
    juce::AudioBuffer<float> buffer { 2, 16 };
    juce::MidiBuffer midi;

    void SetUp() override
    {
        p->prepareToPlay (48000.0, 16);
        block();
    }

    void block()
    {
        buffer.clear();
        p->processBlock (buffer, midi);
    }
};
} // namespace

TEST_F (SnapshotHandOff, OfTwoPublicationsBetweenBlocksOnlyTheNewestReachesTheAudioThread)
{
    p->publishSnapshot();
    const auto* first = p->getHandOffState().pending;
    ASSERT_NE (first, nullptr);
    p->publishSnapshot(); // frees the first on this thread
    const auto* second = p->getHandOffState().pending;
    ASSERT_NE (second, nullptr);

    block();
    const auto state = p->getHandOffState();
    EXPECT_EQ (state.current, second);
    EXPECT_EQ (state.pending, nullptr);
}

TEST_F (SnapshotHandOff, RetiredSnapshotIsHeldWhileAVoicePlaysItsSample)
{
    auto a = quietSample ("a");
    p->applyLoadedSample (0, a, false, "loaded a");
    block();
    block(); // the snapshot with sample a is current, the one before it returned
    p->serviceNonRealtime(); // and freed, so the queue below holds only what this test returns
    const auto* withA = p->getHandOffState().current;
    ASSERT_NE (withA, nullptr);
    ASSERT_EQ (withA->layers[0].sample.get(), a.get());

    // A voice plays sample a when the layer's sample is replaced.
    auto& voice = p->engine.layerState[0].voices[0];
    voice.active = true;
    voice.sample = a.get();
    voice.regionStart = 0;
    voice.regionEnd = a->frames;
    voice.envelope = 1.0f;
    voice.declickLength = 4000;

    p->applyLoadedSample (0, quietSample ("b"), false, "loaded b");
    block();
    auto state = p->getHandOffState();
    const auto* withB = state.current;
    EXPECT_NE (withB, withA);
    EXPECT_EQ (state.retired, withA);
    EXPECT_EQ (p->engine.staleVoices.load(), 1);
    EXPECT_GT (voice.fadeCount, 0); // the new snapshot fades the voice out

    // Meanwhile further publications wait; only the newest survives.
    p->publishSnapshot();
    p->publishSnapshot();
    const auto* waiting = p->getHandOffState().pending;
    int blocks = 0;
    for (; blocks < 600; ++blocks)
    {
        block();
        state = p->getHandOffState();
        if (state.retired == nullptr)
            break;
        EXPECT_TRUE (voice.active);
        EXPECT_EQ (state.current, withB);
        EXPECT_EQ (state.pending, waiting);
        if (blocks == 300)
            voice.active = false; // the voice has ended (in case the voice code has not)
    }
    ASSERT_EQ (state.retired, nullptr);
    EXPECT_FALSE (voice.active);
    EXPECT_EQ (state.queuedSnapshots, 1);
    EXPECT_EQ (state.pending, waiting); // taken in the block after the one that returned a

    block();
    state = p->getHandOffState();
    EXPECT_EQ (state.current, waiting);
    EXPECT_EQ (state.pending, nullptr);

    p->serviceNonRealtime();
    EXPECT_EQ (p->getHandOffState().queuedSnapshots, 0);
}

TEST_F (SnapshotHandOff, FullSnapshotQueueHoldsTheRetiredOneUntilTheMessageThreadDrainsIt)
{
    for (int k = 0; k < 40; ++k)
    {
        p->publishSnapshot();
        block();
    }
    auto state = p->getHandOffState();
    EXPECT_EQ (state.queuedSnapshots, 32);
    EXPECT_NE (state.retired, nullptr);
    EXPECT_NE (state.pending, nullptr);
    const auto* waiting = state.pending;

    p->serviceNonRealtime(); // frees the 32
    block();                 // returns the retired one
    block();                 // takes the waiting one
    state = p->getHandOffState();
    EXPECT_EQ (state.current, waiting);
    EXPECT_LE (state.queuedSnapshots, 2);
}

TEST_F (SnapshotHandOff, ClipsAreSwappedAndReturnedAndWaitWhileTheQueueIsFull)
{
    publishClipWithNotes (*p, 3);
    publishClipWithNotes (*p, 4); // frees the first at once
    block();
    auto state = p->getHandOffState();
    ASSERT_NE (state.currentClip, nullptr);
    EXPECT_EQ (state.currentClip->noteCount, 4);
    EXPECT_EQ (state.pendingClip, nullptr);

    for (int k = 0; k < 20; ++k)
    {
        publishClipWithNotes (*p, k + 1);
        block();
    }
    state = p->getHandOffState();
    EXPECT_EQ (state.queuedClips, 16);
    ASSERT_NE (state.pendingClip, nullptr);
    EXPECT_EQ (state.pendingClip->noteCount, 20);

    p->serviceNonRealtime();
    block();
    state = p->getHandOffState();
    EXPECT_EQ (state.pendingClip, nullptr);
    EXPECT_EQ (state.currentClip->noteCount, 20);
    EXPECT_EQ (state.queuedClips, 1);
}

TEST_F (SnapshotHandOff, DestructionFreesPendingCurrentRetiredAndQueuedObjects)
{
    // Queued snapshots and clips.
    for (int k = 0; k < 5; ++k)
    {
        p->publishSnapshot();
        publishClipWithNotes (*p, k + 1);
        block();
    }
    // A retired snapshot held by a voice.
    auto a = quietSample ("a");
    p->applyLoadedSample (0, a, false, "loaded a");
    block();
    block();
    auto& voice = p->engine.layerState[0].voices[0];
    voice.active = true;
    voice.sample = a.get();
    voice.regionEnd = a->frames;
    voice.declickLength = 1 << 30;
    p->applyLoadedSample (0, quietSample ("b"), false, "loaded b");
    block();
    // Pending ones.
    p->publishSnapshot();
    publishClipWithNotes (*p, 9);

    const auto state = p->getHandOffState();
    EXPECT_NE (state.pending, nullptr);
    EXPECT_NE (state.current, nullptr);
    EXPECT_NE (state.retired, nullptr);
    EXPECT_NE (state.pendingClip, nullptr);
    EXPECT_NE (state.currentClip, nullptr);
    EXPECT_GT (state.queuedSnapshots, 0);
    EXPECT_GT (state.queuedClips, 0);

    p.reset(); // the sanitizer build reports anything left behind
    EXPECT_EQ (a.use_count(), 1);
}

TEST_F (SnapshotHandOff, RegionNeverReachesPastTheSample)
{
    struct Case { int frames, start, end, wantStart, wantEnd; };
    for (const auto c : { Case { 48000, 0, 60000, 0, 48000 },     // an end beyond the sample
                          Case { 1000, 990, 995, 984, 1000 },     // a region shorter than 16 frames at the end
                          Case { 10, 0, 20, 0, 10 },              // a sample shorter than the shortest region
                          Case { 10, 5, 0, 0, 10 } })
    {
        SCOPED_TRACE (testing::Message() << c.frames << " frames, " << c.start << ".." << c.end);
        p->editLayer (0, [&] (PlivenProcessor::Layer& layer)
        {
            layer.source = pliven::sourceSample;
            layer.sample = quietSample ("short", c.frames);
            layer.start = c.start;
            layer.end = c.end;
            layer.slices = { c.start, c.start + 3, c.end };
        }, false);

        const auto snapshot = p->getRenderSnapshot();
        const auto& layer = snapshot.layers[0];
        EXPECT_EQ (layer.start, c.wantStart);
        EXPECT_EQ (layer.end, c.wantEnd);
        for (int k = 0; k < layer.sliceCount; ++k)
        {
            EXPECT_GE (layer.slices[(size_t) k], layer.start);
            EXPECT_LT (layer.slices[(size_t) k], c.frames);
        }
    }
}

} // namespace snapshothandofftest
