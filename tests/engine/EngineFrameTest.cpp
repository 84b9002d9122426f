// The engine frame: latency, chunks cut at events and timing entries, the timing ring, the stop,
// full rings and queues, bad input.

#include "EngineTestKit.h"

#include <limits>

namespace engineframetest
{

using namespace enginetest;

// Drives the engine's per-block frame, mostly through a test Rig whose renderMono renders blocks
// and whose engine's public state (chunkLog, timingCount, layerState, events, rings and atomics)
// is then read. It covers render guards, what prepare derives from the rate and build, how blocks
// are cut into chunks, the timing ring and findTiming, what a stop does, bounded rings and queues,
// non-finite input, clamping of tempo and signature, guide peak bins, reset and the shown key.
// Several tests set engine state by hand before rendering, so that state must be in place before
// the block meant to act on it.
TEST (EngineFrame, RenderBeforePrepareOrWithoutSamplesLeavesOutputUntouched)
{
    auto engine = std::make_unique<Engine>();
    std::vector<float> l (64, 0.25f), r (64, 0.25f);
    Transport t;
    ParamSnapshot p;
    // l and r are passed in two places in the argument list, so any write by an unprepared engine
    // would show in l; it must keep 0.25.
    engine->render (l.data(), r.data(), nullptr, nullptr, l.data(), r.data(), 64, t, nullptr, 0, p, nullptr, nullptr);
    EXPECT_EQ (l[10], 0.25f);

    engine->prepare (48000.0, 512, false);
    // A zero-frame block after prepare writes nothing and leaves the clock at 0.
    engine->render (l.data(), r.data(), nullptr, nullptr, l.data(), r.data(), 0, t, nullptr, 0, p, nullptr, nullptr);
    EXPECT_EQ (l[10], 0.25f);
    EXPECT_EQ (engine->clock, 0);
}

TEST (EngineFrame, LatencyFollowsRateAndBuild)
{
    struct Case { double rate; bool instrument; int latency; uint64_t ring; };
    // Effect latency is 0.08 s of the rate: 3840 at 48000, 3528 at 44100, 15360 at 192000. A rate
    // of 0 behaves like 48000, 1e9 stops at 61440 and 1.0 rises to 640. The instrument build has
    // no latency and a 16384 ring.
    for (auto c : { Case { 48000.0, false, 3840, 2097152 }, Case { 48000.0, true, 0, 16384 },
                     Case { 44100.0, false, 3528, 2097152 }, Case { 0.0, false, 3840, 2097152 },
                     Case { 192000.0, false, 15360, 4194304 },
                     Case { 1.0e9, false, 61440, 16777216 }, Case { 1.0, false, 640, 524288 } })
    {
        auto engine = std::make_unique<Engine>();
        engine->prepare (c.rate, 512, c.instrument);
        EXPECT_EQ (engine->latency, c.latency) << c.rate;
        EXPECT_EQ (engine->guideRingL.size(), c.ring) << c.rate;
        EXPECT_EQ (engine->effectiveGuide.load(), c.instrument ? 2 : 1);
    }
}

TEST (EngineFrame, ChunksAreAtMost256AndCutAtEvents)
{
    Rig rig;
    // Warm-up past the latency, so the next block's output lies after the first timing entry and
    // is not cut there.
    rig.renderMono (rig.engine->latency + 1000);

    rig.renderMono (1000);
    // 1000 frames in 256-frame chunks: 256 + 256 + 256 + 232.
    ASSERT_EQ (rig.engine->chunkCount, 4);
    EXPECT_EQ (std::vector<int> (rig.engine->chunkLog.begin(), rig.engine->chunkLog.begin() + 4),
               (std::vector<int> { 256, 256, 256, 232 }));

    // An event due 10 samples into the block's output cuts the first chunk there.
    ScheduledEvent e;
    e.kind = eventNoteOff;
    // Event times are compared with output time, which runs a latency behind the clock, so
    // subtracting the latency makes the event due 10 frames in; 10 + 3 × 256 + 222 = 1000.
    e.time = rig.engine->clock + 10 - rig.engine->latency;
    rig.engine->pushEvent (e);
    rig.renderMono (1000);
    ASSERT_EQ (rig.engine->chunkCount, 5);
    EXPECT_EQ (std::vector<int> (rig.engine->chunkLog.begin(), rig.engine->chunkLog.begin() + 5),
               (std::vector<int> { 10, 256, 256, 256, 222 }));
    EXPECT_TRUE (rig.engine->events.empty());
}

TEST (EngineFrame, FirstOutputAfterResetIsCutAtTheFirstTimingEntry)
{
    Rig rig;
    rig.renderMono (100); // output times -3840.. lie before the first entry
    EXPECT_EQ (rig.engine->chunkCount, 1);
    EXPECT_EQ (rig.engine->chunkLog[0], 100);
}

TEST (EngineFrame, TimingRingContinuesAndStartsNewEntries)
{
    Rig rig (48000.0, false, true);
    auto& e = *rig.engine;
    rig.renderMono (512);
    rig.renderMono (512);
    // Two blocks with a continuous transport extend one entry to 512 + 512 = 1024 frames.
    ASSERT_EQ (e.timingCount, 1);
    EXPECT_EQ (e.findTiming (0)->length, 1024);

    rig.transport.ppq += 4.0; // the host jumps
    rig.renderMono (512);
    EXPECT_EQ (e.timingCount, 2);

    rig.transport.bpm = 90.0; // tempo change
    rig.renderMono (512);
    EXPECT_EQ (e.timingCount, 3);
    // At 90 BPM and 48000 Hz a beat is 48000 × 60 / 90 = 32000 samples.
    EXPECT_NEAR (e.findTiming (e.clock - 1)->samplesPerBeat, 32000.0, 1e-9);

    rig.transport.playing = false; // stop
    rig.renderMono (512);
    EXPECT_EQ (e.timingCount, 4);
    rig.renderMono (512); // stopped blocks continue regardless of position
    EXPECT_EQ (e.timingCount, 4);

    rig.transport.playing = true; // start
    rig.renderMono (512);
    // Starting playback again opens a fifth entry.
    EXPECT_EQ (e.timingCount, 5);

    // findTiming: the newest entry at or before a time; the oldest for earlier times.
    EXPECT_EQ (e.findTiming (1100)->start, 1024);
    EXPECT_EQ (e.findTiming (-50)->start, 0);

    // The ring keeps the newest 64.
    for (int k = 0; k < 70; ++k)
    {
        // Each jump of ppq starts an entry, so 70 blocks overflow the ring; the oldest kept entry
        // starts 64 blocks of 64 frames before the clock.
        rig.transport.ppq += 1.0;
        rig.renderMono (64);
    }
    EXPECT_EQ (e.timingCount, 64);
    EXPECT_EQ (e.findTiming (0)->start, e.clock - 64 * 64);
}

TEST (EngineFrame, StopFadesVoicesReturnsFillToDryAndEndsLearnInTheSameBlock)
{
    for (const bool instrument : { false, true })
    {
        Rig rig (48000.0, instrument, true);
        auto& e = *rig.engine;
        rig.renderMono (e.latency + 512);

        auto sample = silentSample();
        // A voice, a gate level, an active fill and a recording learn are set by hand, so the stop
        // has something to end.
        auto& voice = e.layerState[1].voices[2];
        voice.active = true;
        voice.sample = sample.get();
        e.layerState[1].gateEnv = 0.7f;
        e.fillCurrent.active = true;
        e.fillCurrent.op = 3;
        e.learnState.store (Engine::learnRecording);

        rig.transport.playing = false;
        rig.renderMono (512);
        // In both builds, learning ends and lastStep resets in the stop's own block.
        EXPECT_EQ (e.learnState.load(), Engine::learnIdle);
        EXPECT_TRUE (e.learnDone.load());
        EXPECT_EQ (e.lastStep, -1);

        // The fade and the return to DRY act when the delayed output reaches the stop.
        if (! instrument)
        {
            EXPECT_EQ (voice.fadeCount, 0);
            // Rendering one latency more brings the delayed output to the stop.
            rig.renderMono (e.latency);
        }
        EXPECT_GT (voice.fadeCount, 0) << instrument;
        // The active fill moves from current to previous.
        EXPECT_FALSE (e.fillCurrent.active);
        EXPECT_TRUE (e.fillPrevious.active);
        EXPECT_EQ (e.layerState[1].gateEnv, 0.0f);
    }
}

TEST (EngineFrame, FullRingsAndQueuesDropTheNewestEntry)
{
    Rig rig;
    auto& e = *rig.engine;
    // Ten more hits than the ring holds: only the first 2048 stay, so hits.back() is beat 2047.
    for (int k = 0; k < Engine::hitRingSize + 10; ++k)
        e.pushHitEvent (k, 0, 0, 0, 1.0f);
    auto hits = rig.drainHits();
    ASSERT_EQ (hits.size(), 2048u);
    EXPECT_EQ (hits.front().beat, 0.0);
    EXPECT_EQ (hits.back().beat, 2047.0);
    // After draining there is room again, and the out-of-range note 200 is stored as 127.
    e.pushHitEvent (5000.0, 0, 0, 200, 1.0f); // reading freed space; the note is clamped
    hits = rig.drainHits();
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits[0].note, 127);

    for (int k = 0; k < Engine::learnRingSize + 3; ++k)
        e.learnRing.push ({ k, 1.0f, -1.0f, false });
    // The learn ring stays at 512 entries after three extra pushes.
    EXPECT_EQ (e.learnRing.size(), 512);

    for (int k = 0; k < maxScheduledEvents + 1; ++k)
    {
        ScheduledEvent ev;
        // Times far in the future keep every event queued; the queue stops at 768, and entry 767
        // is still noteId 767.
        ev.time = 1'000'000 + k;
        ev.noteId = k;
        e.pushEvent (ev);
    }
    ASSERT_EQ (e.events.count, 768);
    EXPECT_EQ (e.events.entries[767].noteId, 767);
}

TEST (EngineFrame, EventsOfEqualTimeKeepTheirOrder)
{
    Rig rig;
    auto& e = *rig.engine;
    // Sorted by time, with the three events at time 50 kept in push order 1, 3, 5.
    for (const auto& [time, id] : { std::pair { 50, 1 }, std::pair { 20, 2 }, std::pair { 50, 3 }, std::pair { 10, 4 }, std::pair { 50, 5 } })
    {
        ScheduledEvent ev;
        ev.time = time;
        ev.noteId = id;
        e.pushEvent (ev);
    }
    std::vector<int> order;
    while (! e.events.empty())
        order.push_back (e.events.popFront().noteId);
    EXPECT_EQ (order, (std::vector<int> { 4, 2, 1, 3, 5 }));
}

TEST (EngineFrame, NonFiniteInputAndTransportNeverReachTheOutput)
{
    Rig rig (48000.0, false, true);
    auto& e = *rig.engine;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // A NaN tempo, an infinite ppq and input of NaN with ±inf samples are fed in one block.
    rig.transport.bpm = std::numeric_limits<double>::quiet_NaN();
    rig.transport.ppq = std::numeric_limits<double>::infinity();
    std::vector<float> bad (4096, nan);
    bad[7] = inf;
    bad[8] = -inf;
    rig.renderMono ((int) bad.size(), bad.data());
    // The unusable tempo falls back to 120 BPM.
    EXPECT_EQ (e.tempo.load(), 120.0);
    EXPECT_TRUE (std::isfinite (e.songBeat.load()));

    rig.transport.bpm = 120.0;
    rig.transport.ppq = 4.0;
    std::vector<float> good (8192);
    for (size_t i = 0; i < good.size(); ++i)
        good[i] = 0.5f * (float) std::sin (0.01 * (double) i);
    const auto out = rig.renderMono ((int) good.size(), good.data());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i])) << i;
    // The stretch that was not a number comes out as silence; then the finite input, delayed.
    EXPECT_EQ (out[0], 0.0f);
    // The finite input comes out delayed by exactly the latency and bit for bit, 100 frames on.
    EXPECT_EQ (out[(size_t) e.latency + 100], good[100]);
    for (auto peak : e.guidePeaks)
        ASSERT_TRUE (std::isfinite (peak));
}

TEST (EngineFrame, TempoIsClampedAndOddSignaturesCountAsFourFour)
{
    Rig rig (48000.0, false, true);
    // 1000 BPM clamps to 400 and 5 BPM to 20. A numerator of 0 counts as 4/4, and 6/8 gives 3
    // beats per bar.
    rig.transport.bpm = 1000.0;
    rig.transport.numerator = 0;
    rig.renderMono (256);
    EXPECT_EQ (rig.engine->tempo.load(), 400.0);
    EXPECT_EQ (rig.engine->findTiming (0)->beatsPerBar, 4.0);
    rig.transport.bpm = 5.0;
    rig.transport.numerator = 6;
    rig.transport.denominator = 8;
    rig.renderMono (256);
    EXPECT_EQ (rig.engine->tempo.load(), 20.0);
    // Time 300 falls in the second 256-frame block's entry, the one with 6/8.
    EXPECT_EQ (rig.engine->findTiming (300)->beatsPerBar, 3.0);
}

TEST (EngineFrame, GuidePeakBinsWrapAfterSixteenBeats)
{
    Rig rig (48000.0, false, true);
    auto& e = *rig.engine;
    // One beat is 24000 samples: feed 0.5 during beat 0 and then 0.25 from beat 16 on.
    std::vector<float> first (24000, 0.5f);
    rig.renderMono ((int) first.size(), first.data());
    EXPECT_EQ (e.guidePeaks[0], 0.5f);
    // Beat 16 maps back to bin 0.
    rig.transport.ppq = 16.0;
    std::vector<float> again (100, 0.25f);
    rig.renderMono ((int) again.size(), again.data());
    EXPECT_EQ (e.guidePeaks[0], 0.25f); // a new bin starts from 0 before taking its peak
}

TEST (EngineFrame, ResetReportsAndClearsStaleVoices)
{
    Rig rig;
    auto& e = *rig.engine;
    auto sample = silentSample();
    // A voice marked active by hand is counted as both active and stale by the next block; reset
    // returns that count and clears the voice.
    e.layerState[0].voices[0].active = true;
    e.layerState[0].voices[0].sample = sample.get();
    rig.renderMono (64);
    EXPECT_EQ (e.staleVoices.load(), 1);
    EXPECT_EQ (e.activeVoices.load(), 1);
    EXPECT_EQ (e.reset(), 1);
    EXPECT_EQ (e.staleVoices.load(), 0);
    EXPECT_FALSE (e.layerState[0].voices[0].active);
}

TEST (EngineFrame, ShownKeyFollowsKeyAndScaleParameters)
{
    struct Case { int key; int scale; int detected; int shown; };
    // Key -1 shows the detected 7. With key 2, scale 2 shows 2 and scale 1 shows 14. With scale 0
    // the detected value picks the result: 5 gives 2, while 17 and -1 give 14.
    for (auto c : { Case { -1, 0, 7, 7 }, Case { 2, 2, -1, 2 }, Case { 2, 1, -1, 14 }, Case { 2, 0, 5, 2 },
                    Case { 2, 0, 17, 14 }, Case { 2, 0, -1, 14 } })
    {
        Rig rig;
        rig.engine->detectedKey = c.detected;
        rig.params.key = c.key;
        rig.params.scale = c.scale;
        rig.renderMono (16);
        EXPECT_EQ (rig.engine->shownKey.load(), c.shown) << c.key << " " << c.scale << " " << c.detected;
    }
}

} // namespace engineframetest
