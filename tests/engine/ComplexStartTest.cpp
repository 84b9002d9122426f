// Complex notes through the engine: the effect primes a queued note's stretcher over the blocks
// before it sounds, so the note starts on its sample and sounds as a voice primed in the block
// it starts; the instrument, with no notes ahead, starts it a few blocks late. No block does
// more of Rubber Band's work than its allowance, however many notes start together.

#include "ComplexVoice.h"
#include "EngineTestKit.h"
#include "SampleDecoding.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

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

    /** Pieces of Rubber Band's work all the engine's stretchers have done. */
    int64_t stretchWork() const
    {
        int64_t pieces = 0;
        for (const auto& slot : rig.engine->layerState)
        {
            for (const auto& engine : slot.complexVoices)
                pieces += engine.stretcher().workDone();
            pieces += slot.primer.stretcher().workDone();
        }
        return pieces;
    }
};

/** The same note from a Complex voice started and rendered at once, the way every start was
    primed before: the reference a primed start must sound like. */
std::vector<float> unprimedNote (const SampleData& sample, float pitch, int frames)
{
    pliven::ComplexVoice voice;
    voice.prepare (rate);
    voice.start (&sample, 0.0, 1.0, 0, sample.frames, 0.0);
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
} // namespace

TEST (ComplexStart, APrimedNoteStartsOnItsSampleAndSoundsAsOneStartedAtOnce)
{
    struct Case
    {
        const char* label;
        bool instrument;
        int block;
        int latestFrames;   // how late the note may start
    };
    // The effect knows its note a latency ahead and starts it on its sample. The instrument
    // hears it in the block it must sound and primes it over the next blocks: three or four
    // pieces of work, one per 64 frames of a small block.
    for (const auto& c : { Case { "effect, 64-frame blocks", false, 64, 0 }, Case { "effect, 512-frame blocks", false, 512, 0 },
                           Case { "instrument, 64-frame blocks", true, 64, 5 * 64 },
                           Case { "instrument, 512-frame blocks", true, 512, 512 } })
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
        for (int lag = -2; lag <= c.latestFrames + 2; ++lag)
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
        EXPECT_GE (lateBy, 0) << c.label;
        EXPECT_LE (lateBy, c.latestFrames) << c.label;
        EXPECT_GT (best, 0.999) << c.label << ": after its first 5 ms the note sounds otherwise";
        const float before = *std::max_element (out.begin(), out.begin() + (long) (due + (size_t) std::max (lateBy, 0)),
                                                [] (float a, float b) { return std::fabs (a) < std::fabs (b); });
        EXPECT_LT (std::fabs (before), 1.0e-6f) << c.label << ": sound before the note";
    }
}

TEST (ComplexStart, TheInstrumentPrimesANoteLikeTheLastTwo)
{
    // One note a bar at 64-frame blocks: the first two are heard without notice and start a few
    // blocks late; two alike in a row, the instrument primes the next like them and the third
    // starts on its sample. (A stretcher used before starts its tone at another phase than a
    // fresh one, so the start is judged by where the sound begins, not by its waveform.)
    ComplexNotes notes (true, 1);
    std::vector<float> out;
    const double barSeconds = 2.0;   // 16 steps at 120 BPM
    while ((double) out.size() < (2.0 * barSeconds + 1.0) * rate)
    {
        auto block = notes.rig.renderMono (64);
        out.insert (out.end(), block.begin(), block.end());
    }
    for (int bar = 0; bar < 3; ++bar)
    {
        // Each note has ended well before the next (the sample lasts 1.5 s of the 2 s bar).
        const auto due = (size_t) ((0.5 + bar * barSeconds) * rate);
        const auto begins = std::find_if (out.begin() + (long) (due - (size_t) (0.2 * rate)), out.end(),
                                          [] (float x) { return std::fabs (x) > 1.0e-6f; });
        const auto lateBy = (long) (begins - out.begin()) - (long) due;
        if (bar < 2)
            EXPECT_GE (lateBy, 64) << "note " << bar + 1 << " was primed without a guess to go on";
        else
            EXPECT_EQ (lateBy, 0) << "note " << bar + 1;
    }
}

TEST (ComplexStart, NoBlockDoesMoreStretchWorkThanItsAllowance)
{
    // Four Complex notes starting together on every beat, as the last ones are released, and
    // their streams running low together: at 64 frames a block may do one piece of Rubber Band's
    // work (a start needs three or four), at 128 two, at 512 five.
    struct Case { bool instrument; int block; };
    for (auto [instrument, block] : { Case { false, 64 }, Case { false, 128 }, Case { false, 512 }, Case { true, 64 },
                                      Case { true, 128 }, Case { true, 512 } })
    {
        ComplexNotes notes (instrument, 4, true);
        int64_t most = 0, total = 0;
        float loudest = 0.0f;
        for (int done = 0; done < (int) (1.2 * rate); done += block)
        {
            const auto before = notes.stretchWork();
            const auto out = notes.rig.renderMono (block);
            const auto pieces = notes.stretchWork() - before;
            most = std::max (most, pieces);
            total += pieces;
            for (float x : out)
                loudest = std::max (loudest, std::fabs (x));
        }
        const auto label = std::string (instrument ? "instrument" : "effect") + ", " + std::to_string (block) + "-frame blocks";
        EXPECT_LE (most, StretchWork::piecesFor (block)) << label;
        EXPECT_GT (total, 4 * 3) << label << ": the four starts were never primed";
        EXPECT_GT (loudest, 0.05f) << label;
    }
}

} // namespace complexstarttest
