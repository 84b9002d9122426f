// Complex notes through the engine: in the effect and in the instrument, at small and large
// blocks, a note starts on its sample and sounds as a voice started and rendered on its own;
// the same notes rendered twice are the same to the last bit (the stretch objects are seeded).
// Starts are staged ahead, one per block, and seeked by the spare seeker's thread: the effect's
// queued notes, and the note a layer's settings play next. A note the worker has not seeked in
// time seeks its own voice and sounds the same.

#include "ComplexVoice.h"
#include "EngineTestKit.h"
#include "SampleDecoding.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace complexstarttest
{

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;

/** A plucked tone: a click of noise into a decaying 196 Hz tone with harmonics. */
std::shared_ptr<SampleData> pluck()
{
    const int frames = (int) (1.5 * rate);
    juce::AudioBuffer<float> buffer (2, frames);
    uint32_t noise = 99u;
    for (int i = 0; i < frames; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const double phase = 2.0 * M_PI * 196.0 * i / rate;
        const double click = ((double) ((noise >> 8) & 0xffff) / 32768.0 - 1.0) * std::exp (-i / 120.0);
        const double tone = (0.3 * std::sin (phase) + 0.15 * std::sin (2 * phase)) * std::exp (-i / (0.5 * rate));
        buffer.setSample (0, i, (float) (0.3 * click + tone));
        buffer.setSample (1, i, (float) (0.2 * click + 0.9 * tone));
    }
    return createSampleData (buffer, rate, rate, 120.0, "pluck", false);
}

/** Layers 1..layers play the sample as Complex Hit notes: one on the pattern's second beat or,
    everyBeat, a beat long on every beat (each note starting as the last one's release begins). */
struct ComplexNotes
{
    std::shared_ptr<SampleData> sample = pluck();
    RenderSnapshot snapshot;
    Rig rig;

    ComplexNotes (bool instrument, int layers, bool everyBeat = false) : rig (rate, instrument, true)
    {
        snapshot.stepsPerBar = 16;
        snapshot.length = 16;
        for (int k = 0; k < layers; ++k)
        {
            auto& layer = snapshot.layers[(size_t) k];
            layer.kind = sourceSample;
            layer.sample = sample;
            layer.end = sample->frames;
            if (everyBeat)
                for (int step = 0; step < 16; step += 4)
                    layer.steps[(size_t) step] = { 1, 4, 1, 1.0f, 0 };
            else
                layer.steps[4] = { 1, 16, 1, 1.0f, 0 };
            auto& lp = rig.params.layers[(size_t) k];
            lp.on = true;
            lp.trig = Engine::trigPattern;
            lp.play = 3;
            lp.warp = 4;
            lp.gain = 0.25f;
            lp.pitch = everyBeat ? (float) (2 * k - 3) : 5.0f - 3.0f * (float) k;
        }
        rig.params.mix = 1.0f;
        rig.snapshot = &snapshot;
    }

};

/** The same note from a Complex voice of its own: the reference a note in the engine must
    sound like. */
std::vector<float> unprimedNote (const SampleData& sample, float pitch, int frames)
{
    pliven::ComplexVoice voice;
    voice.prepare (rate);
    voice.start (&sample, 0.0, 1.0, 0, sample.frames, 0.0, pitch, 0.0f, sample.tonal);
    std::vector<float> left ((size_t) frames), right ((size_t) frames);
    for (int at = 0; at < frames; at += 64)
        voice.render (left.data() + at, right.data() + at, std::min (64, frames - at), 1.0, pitch, 0.0f, sample.tonal);
    return left;
}

/** Normalised correlation of x from `from` with y from 0, over `length` frames. */
double correlation (const std::vector<float>& x, size_t from, const std::vector<float>& y, size_t length)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = 0; i < length && from + i < x.size() && i < y.size(); ++i)
    {
        xy += (double) x[from + i] * y[i];
        xx += (double) x[from + i] * x[from + i];
        yy += (double) y[i] * y[i];
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
}

/** A spare seeker too slow for the notes: after each block it lets the worker finish, then keeps
    every seeked spare as the worker's until its slot's next note has started (the note then seeks
    its own voice). Counts the notes that found their spare held. */
struct LateWorker
{
    std::array<int64_t, 4> heldSince { -1, -1, -1, -1 };
    int notesWhileHeld = 0;

    void afterBlock (Engine& engine)
    {
        for (size_t k = 0; k < heldSince.size(); ++k)
        {
            auto& slot = engine.layerState[k];
            while (heldSince[k] < 0 && slot.spareIsWorkers())
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            if (heldSince[k] >= 0 && (int64_t) slot.noteOnCount > heldSince[k])
            {
                ++notesWhileHeld;
                slot.spareOwner.store (LayerBlock::spareReady, std::memory_order_release);
                heldSince[k] = -1;
            }
            else if (heldSince[k] < 0 && slot.spareStart.sample != nullptr)
            {
                slot.spareOwner.store (LayerBlock::spareSeeking, std::memory_order_release);
                heldSince[k] = (int64_t) slot.noteOnCount;
            }
        }
    }
};
} // namespace

TEST (ComplexStart, ANoteStartsOnItsSampleAndSoundsAsAVoiceOfItsOwn)
{
    struct Case
    {
        const char* label;
        bool instrument;
        int block;
    };
    for (const auto& c : { Case { "effect, 64-frame blocks", false, 64 }, Case { "effect, 512-frame blocks", false, 512 },
                           Case { "instrument, 64-frame blocks", true, 64 },
                           Case { "instrument, 512-frame blocks", true, 512 } })
    {
        ComplexNotes notes (c.instrument, 1);
        const int total = (int) (1.5 * rate);
        std::vector<float> out;
        while ((int) out.size() < total)
        {
            auto block = notes.rig.renderMono (c.block);
            out.insert (out.end(), block.begin(), block.end());
        }

        // The step on the second beat at 120 BPM, heard a latency later in the effect.
        const size_t due = (size_t) (rate / 2.0) + (size_t) notes.rig.engine->latency;
        const auto reference = unprimedNote (*notes.sample, 5.0f, (int) (0.6 * rate));
        const size_t settled = (size_t) (0.005 * rate);
        int lateBy = -1;
        double best = 0.0;
        for (int lag = -64; lag <= 64; ++lag)
        {
            const double r = correlation (out, due + (size_t) lag + settled,
                                          std::vector<float> (reference.begin() + (long) settled, reference.end()),
                                          (size_t) (0.5 * rate));
            if (r > best)
            {
                best = r;
                lateBy = lag;
            }
        }
        EXPECT_EQ (lateBy, 0) << c.label;
        EXPECT_GT (best, 0.999) << c.label << ": after its first 5 ms the note sounds otherwise";
        const float before = *std::max_element (out.begin(), out.begin() + (long) (due + (size_t) std::max (lateBy, 0)),
                                                [] (float a, float b) { return std::fabs (a) < std::fabs (b); });
        EXPECT_LT (std::fabs (before), 1.0e-6f) << c.label << ": sound before the note";
    }
}

TEST (ComplexStart, NotesStartingTogetherAreHandedToTheWorkerOnePerBlock)
{
    // Four layers whose Complex notes start together on every beat, with a worker always in time
    // (each block waits for it). The effect stages each queued note on its slot's spare before
    // the note, one slot per block, so every note takes a seeked start over. The instrument
    // stages, one per block, the note each slot's settings play next; the first beat falls in
    // the first block, before any is seeked, so from the second beat on every note finds one.
    for (bool instrument : { false, true })
    {
        ComplexNotes notes (instrument, 4, true);
        const auto label = instrument ? "instrument" : "effect";
        auto& engine = *notes.rig.engine;
        const auto& slots = engine.layerState;
        std::array<LayerBlock::ComplexStart, 4> held {};
        int mostHandOversInABlock = 0, heldAtNote = 0, notesHeard = 0;
        for (int done = 0; done < (int) (2.2 * rate); done += 64)
        {
            notes.rig.renderMono (64);
            engine.spareSeeker.waitUntilAllReturned();
            int handOvers = 0;
            for (int k = 0; k < 4; ++k)
            {
                const auto& slot = slots[(size_t) k];
                if (slot.spareStart.sample != nullptr && slot.spareStart != held[(size_t) k])
                    ++handOvers;
                // A note took the spare's start over: the spare is empty now.
                if (held[(size_t) k].sample != nullptr && slot.spareStart.sample == nullptr)
                    ++heldAtNote;
                held[(size_t) k] = slot.spareStart;
            }
            mostHandOversInABlock = std::max (mostHandOversInABlock, handOvers);
        }
        for (const auto& slot : slots)
            notesHeard += (int) slot.noteOnCount;
        EXPECT_LE (mostHandOversInABlock, 1) << label;
        // The effect: every note of the 2.2 s; the instrument: all but the first beat's.
        EXPECT_EQ (heldAtNote, instrument ? notesHeard - 4 : notesHeard) << label;
        EXPECT_GE (notesHeard, 4 * 4) << label;
    }
}

TEST (ComplexStart, ANoteWhoseSpareIsStillWithTheWorkerSoundsTheSameOnItsFrame)
{
    // Four layers starting together on every beat, rendered twice: once with the worker always
    // in time, once with a worker too slow for the notes: between blocks this test lets the
    // worker finish, then keeps every seeked spare as the worker's until its slot's next note
    // has started (the note then seeks its own voice). Both must be the same to the last bit.
    for (bool instrument : { false, true })
    {
        const auto label = instrument ? "instrument" : "effect";
        ComplexNotes inTime (instrument, 4, true), late (instrument, 4, true);
        LateWorker worker;
        for (int done = 0; done < (int) (2.5 * rate); done += 64)
        {
            const auto expected = inTime.rig.renderMono (64);
            inTime.rig.engine->spareSeeker.waitUntilAllReturned();
            const auto heard = late.rig.renderMono (64);
            ASSERT_EQ (expected, heard) << label << ", block at frame " << done;
            worker.afterBlock (*late.rig.engine);
        }
        EXPECT_GE (worker.notesWhileHeld, 4 * 4) << label;
    }
}

TEST (ComplexStart, ALayersFirstNoteAndANoteAfterItsPitchChangedTakeAReadySpare)
{
    // One layer's note on the second beat of every bar; between the first two notes its pitch
    // moves. Both notes are foreseen from the layer's settings (the instrument hears no note
    // ahead; a layer that follows the notes plays the held one), so with the worker in time
    // each takes a seeked spare over; with the worker late each seeks its own voice, and the two
    // renders are the same to the last bit.
    struct Case
    {
        const char* label;
        bool instrument;
        bool followsHeldNote;
    };
    for (const auto& c : { Case { "effect", false, false }, Case { "instrument", true, false },
                           Case { "instrument, following a held note", true, true } })
    {
        ComplexNotes inTime (c.instrument, 1), late (c.instrument, 1);
        for (auto* rig : { &inTime.rig, &late.rig })
        {
            rig->params.layers[0].notes = c.followsHeldNote;
            if (c.followsHeldNote)
                rig->midi.push_back ({ 0, 64, 0.8f, true });
        }
        const auto& slot = inTime.rig.engine->layerState[0];
        LateWorker worker;
        int notesOnSpare = 0;
        uint32_t notesBefore = 0;
        for (int done = 0; done < (int) (2.8 * rate); done += 64)
        {
            if (done == (int) rate)
                inTime.rig.params.layers[0].pitch = late.rig.params.layers[0].pitch = -3.0f;
            const auto expected = inTime.rig.renderMono (64);
            inTime.rig.engine->spareSeeker.waitUntilAllReturned();
            if (slot.noteOnCount > notesBefore && slot.spareStart.sample == nullptr)
                ++notesOnSpare;
            notesBefore = slot.noteOnCount;
            const auto heard = late.rig.renderMono (64);
            ASSERT_EQ (expected, heard) << c.label << ", block at frame " << done;
            worker.afterBlock (*late.rig.engine);
        }
        EXPECT_EQ (slot.noteOnCount, 2u) << c.label;
        EXPECT_EQ (notesOnSpare, 2) << c.label;
        EXPECT_EQ (worker.notesWhileHeld, 2) << c.label;
    }
}

TEST (ComplexStart, TheSameNotesRenderedTwiceAreTheSame)
{
    // Four Complex layers starting together on every beat, each note as the last one's release
    // begins, in two engines of their own.
    for (bool instrument : { false, true })
    {
        ComplexNotes first (instrument, 4, true), second (instrument, 4, true);
        float loudest = 0.0f;
        for (int done = 0; done < (int) (2.5 * rate); done += 64)
        {
            const auto a = first.rig.renderMono (64);
            const auto b = second.rig.renderMono (64);
            ASSERT_EQ (a, b) << (instrument ? "instrument" : "effect") << ", block at frame " << done;
            for (float x : a)
                loudest = std::max (loudest, std::fabs (x));
        }
        EXPECT_GT (loudest, 0.05f) << (instrument ? "instrument" : "effect");
    }
}

} // namespace complexstarttest
