// The warps that keep time rendered through a slot: Tones, Complex and Slice transpose without
// changing length, Repitch changes both; formants move alone; tempo-locked loops follow the
// song; samples without a bank fall back from Slice.

#include "WarpTestKit.h"

#include <gtest/gtest.h>

namespace warpvoicestest
{

using namespace warptest;
using pliven::LayerBlock;

namespace
{
struct WarpCase
{
    int warp;
    const char* name;
    double lengthSeconds; // where the 2 s note should end
};
} // namespace

TEST (WarpVoices, AFifthUpKeepsTheLengthExceptInRepitch)
{
    const auto sample = tonalSample (220.0, 2.0);
    ASSERT_NE (sample, nullptr);
    ASSERT_TRUE (sample->shiftBank.complete()) << "the tonal loop should have its bank";
    const double fifth = 220.0 * std::pow (2.0, 7.0 / 12.0);

    for (const auto& c : { WarpCase { LayerBlock::warpTones, "Tones", 2.0 }, WarpCase { LayerBlock::warpComplex, "Complex", 2.0 },
                           WarpCase { LayerBlock::warpSlice, "Slice", 2.0 },
                           WarpCase { LayerBlock::warpRepitch, "Repitch", 2.0 / std::pow (2.0, 7.0 / 12.0) } })
    {
        WarpSlot slot (sample, LayerBlock::playHit, c.warp);
        slot.lp().pitch = 7.0f;
        slot.playNote ((int) (2.6 * rate));
        const double hz = fundamental (slot.left, fifth, (int) (0.3 * rate), (int) (1.2 * rate));
        EXPECT_NEAR (centsBetween (hz, fifth), 0.0, 5.0) << c.name << ": " << hz << " Hz";
        const double grain = 2.0 / 220.0;
        EXPECT_NEAR (soundEndSeconds (slot.left), c.lengthSeconds, grain + 0.01) << c.name;
    }
}

TEST (WarpVoices, SliceFoldsLargeTranspositionsByOctaves)
{
    const auto sample = tonalSample (440.0, 2.0);
    struct Case { float pitch; double semitones; };
    for (auto [pitch, semitones] : { Case { 8.0f, -4.0 }, Case { -8.0f, 4.0 }, Case { 12.0f, 0.0 }, Case { -3.0f, -3.0 } })
    {
        WarpSlot slot (sample, LayerBlock::playHit, LayerBlock::warpSlice);
        slot.lp().pitch = pitch;
        slot.playNote ((int) (1.0 * rate));
        const double expected = 440.0 * std::pow (2.0, semitones / 12.0);
        const double hz = fundamental (slot.left, expected, (int) (0.2 * rate), (int) (0.9 * rate));
        EXPECT_NEAR (centsBetween (hz, expected), 0.0, 5.0) << "pitch " << pitch;
    }
}

TEST (WarpVoices, FormantAloneKeepsThePitchAndMovesTheEnvelopeAnOctave)
{
    const auto sample = buzzSample (110.0, 800.0, 1.5);
    ASSERT_NE (sample, nullptr);
    for (int warp : { (int) LayerBlock::warpTones, (int) LayerBlock::warpComplex })
    {
        WarpSlot plain (sample, LayerBlock::playHit, warp);
        plain.lp().formant = 0.001f; // keeps Complex out of its untransposed shortcut
        plain.playNote ((int) (1.2 * rate));
        WarpSlot shifted (sample, LayerBlock::playHit, warp);
        shifted.lp().formant = 12.0f;
        shifted.playNote ((int) (1.2 * rate));

        // Complex's formant shift moves the pitch of this low buzz a little itself (the stretch
        // library's own doing: 11 cents here, up to 16 at 165 Hz).
        const int from = (int) (0.3 * rate), to = (int) (1.0 * rate);
        const double hz = fundamental (shifted.left, 110.0, from, to);
        EXPECT_NEAR (centsBetween (hz, 110.0), 0.0, warp == LayerBlock::warpTones ? 5.0 : 20.0) << "warp " << warp;
        const double before = loudestHarmonic (plain.left, 110.0, from, to);
        const double after = loudestHarmonic (shifted.left, 110.0, from, to);
        EXPECT_NEAR (before, 800.0, 120.0) << "warp " << warp;
        EXPECT_GT (after / before, 1.6) << "warp " << warp << ": " << before << " -> " << after << " Hz";
        EXPECT_LT (after / before, 2.5) << "warp " << warp << ": " << before << " -> " << after << " Hz";
    }
}

TEST (WarpVoices, ComplexKeepsATonalSoundsEnvelopeInPlaceWhileThePitchMoves)
{
    // Transposed an octave, a tonal buzz keeps its resonance at 800 Hz (the harmonic of 220 Hz
    // nearest it, 880 Hz, is the loudest) instead of moving it to 1600 Hz with the pitch.
    const auto sample = buzzSample (110.0, 800.0, 1.5);
    ASSERT_NE (sample, nullptr);
    ASSERT_TRUE (sample->tonal);
    WarpSlot slot (sample, LayerBlock::playHit, LayerBlock::warpComplex);
    slot.lp().pitch = 12.0f;
    slot.playNote ((int) (1.2 * rate));
    const int from = (int) (0.3 * rate), to = (int) (1.0 * rate);
    EXPECT_NEAR (centsBetween (fundamental (slot.left, 220.0, from, to), 220.0), 0.0, 5.0);
    EXPECT_NEAR (loudestHarmonic (slot.left, 220.0, from, to), 800.0, 120.0);
}

TEST (WarpVoices, TempoLockedComplexLoopPlaysAtHalfSpeedAtHalfTempo)
{
    // A 2 s loop (4 beats at 120 bpm) whose tone is loud for the first 50 ms of every half second.
    auto sample = tonalSample (220.0, 2.0);
    auto bursty = std::make_shared<pliven::SampleData> (*sample);
    for (int i = 0; i < bursty->frames; ++i)
    {
        const float gate = (i % 24000) < 2400 ? 1.0f : 0.2f;
        bursty->left[(size_t) i] *= gate;
        bursty->right[(size_t) i] *= gate;
    }

    for (double bpm : { 120.0, 60.0 })
    {
        WarpSlot slot (bursty, LayerBlock::playGate, LayerBlock::warpComplex);
        slot.lp().trig = 0;
        slot.layer().tempoLocked = true;
        slot.layer().loopBeats = 4.0;
        const auto e = playingTiming (bpm);
        slot.render (0, (int) (3.0 * rate), e);

        // Bursts come every half second of the loop: every 0.5 s at 120 bpm, every 1 s at 60.
        const double spacing = 0.5 * 120.0 / bpm;
        std::vector<double> starts;
        const int window = 480;
        double previous = 0.0;
        for (size_t i = (size_t) (0.25 * rate); i + (size_t) window < slot.left.size(); i += (size_t) window)
        {
            double sum = 0.0;
            for (int k = 0; k < window; ++k)
                sum += std::fabs (slot.left[i + (size_t) k]);
            if (sum / window > 0.12 && previous <= 0.12)
                starts.push_back ((double) i / rate);
            previous = sum / window;
        }
        ASSERT_GE (starts.size(), 2u) << bpm << " bpm";
        for (size_t k = 1; k < starts.size(); ++k)
            EXPECT_NEAR (starts[k] - starts[k - 1], spacing, 0.02) << bpm << " bpm";
        const double hz = fundamental (slot.left, 220.0, (int) (1.0 * rate), (int) (2.9 * rate));
        EXPECT_NEAR (centsBetween (hz, 220.0), 0.0, 5.0) << bpm << " bpm";
    }
}

TEST (WarpVoices, SliceWithoutABankFallsBackToTonesOrComplex)
{
    struct Case { bool oneShot; float root; bool tonal; int expected; const char* label; };
    for (const auto& c : { Case { true, 57.0f, true, LayerBlock::warpTones, "tonal one-shot" },
                           Case { false, -1.0f, false, LayerBlock::warpComplex, "unpitched loop" },
                           Case { false, -1.0f, true, LayerBlock::warpTones, "tonal loop without a root" } })
    {
        auto sample = tonalSample (220.0, 2.0, false);
        sample->oneShot = c.oneShot;
        sample->rootPitch = c.root;
        sample->tonal = c.tonal;
        EXPECT_FALSE (pliven::wantsShiftBank (*sample)) << c.label;
        WarpSlot slot (sample, LayerBlock::playHit, LayerBlock::warpSlice);
        EXPECT_EQ (LayerBlock::effectiveWarp (slot.context(), LayerBlock::playHit), c.expected) << c.label;
        slot.lp().pitch = 5.0f;
        slot.playNote ((int) (0.5 * rate));
        EXPECT_GT (*std::max_element (slot.left.begin(), slot.left.end()), 0.1f) << c.label << " sounds";
    }
}

} // namespace warpvoicestest
