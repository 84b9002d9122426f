// The Tones voice on its own: grains at the pitch marks keep the pitch at any speed, transpose
// by the period, pull towards a root with tune, and stop at their end.

#include "TonesVoice.h"
#include "WarpTestKit.h"

#include <gtest/gtest.h>

namespace tonesvoicetest
{

using namespace warptest;

namespace
{
struct Play
{
    double speed = 1.0;
    float semitones = 0.0f, root = -1.0f, tune = 0.0f, formant = 0.0f;
    int endFrame = std::numeric_limits<int>::max();
};

// Restarts the voice at frame 0 on every call, so one voice serves every case in a test; it
// renders in blocks of 256 with the same settings each block and returns only the left channel.
std::vector<float> play (pliven::TonesVoice& voice, const pliven::SampleData* sample, const Play& p, int frames)
{
    voice.start (sample, 0.0, p.speed, p.endFrame);
    std::vector<float> left ((size_t) frames), right ((size_t) frames);
    for (int at = 0; at < frames; at += 256)
    {
        // The last block is the remainder: 48000 frames are 187 full blocks and one of 128.
        const int n = std::min (256, frames - at);
        voice.render (left.data() + at, right.data() + at, n, p.speed, p.semitones, p.root, p.tune, p.formant);
    }
    return left;
}

// Root mean square of x over the half-open range [from, to).
double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / (to - from));
}
} // namespace

TEST (TonesVoice, PitchFollowsTranspositionAndTuneButNotSpeed)
{
    // No shift bank is built; the Tones voice works from the pitch marks, and 220 Hz is MIDI note
    // 57, hence the root check.
    const auto sample = tonalSample (220.0, 2.0, false);
    ASSERT_GE (sample->pitchMarks.size(), 4u);
    ASSERT_NEAR (sample->rootPitch, 57.0f, 0.1f);
    auto voice = std::make_unique<pliven::TonesVoice>();
    // The reference level: the same sample played with the defaults of Play.
    const auto plain = play (*voice, sample.get(), {}, 48000);

    struct Case { const char* label; Play p; double semitones; };
    // Each case gives the shift the voice should produce: root 60 is 3 above 57, so full tune
    // moves 3 and half tune 1.5; a root 10 above is expected to move 7; in the last case the -2
    // transposition and the pull from 57 to 59 cancel out.
    const Case cases[] {
        { "untouched", {}, 0.0 },
        { "half speed", { .speed = 0.5 }, 0.0 },
        { "double speed", { .speed = 2.0 }, 0.0 },
        { "octave up", { .semitones = 12.0f }, 12.0 },
        { "fifth down", { .semitones = -7.0f }, -7.0 },
        { "tuned to a root 3 above", { .root = 60.0f, .tune = 1.0f }, 3.0 },
        { "half tuned", { .root = 60.0f, .tune = 0.5f }, 1.5 },
        { "a root 10 above pulls 7", { .root = 67.0f, .tune = 1.0f }, 7.0 },
        { "tune with a transposition", { .semitones = -2.0f, .root = 59.0f, .tune = 1.0f }, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto out = play (*voice, sample.get(), c.p, 48000);
        // Worked example: 12 semitones give 440 Hz, -7 give about 146.8 Hz.
        const double expected = 220.0 * std::pow (2.0, c.semitones / 12.0);
        // Measured from 0.2 s to 0.9 s, away from the onset and the end.
        const double hz = fundamental (out, expected, 9600, 43200);
        EXPECT_NEAR (centsBetween (hz, expected), 0.0, 5.0) << c.label << ": " << hz << " Hz";
        // Overlapping grains at 1/sqrt(ratio) keep the level within a few dB.
        const double level = rms (out, 9600, 43200) / rms (plain, 9600, 43200);
        EXPECT_GT (level, 0.55) << c.label;
        EXPECT_LT (level, 1.5) << c.label;
    }
}

// A formant of ±30 must render sample for sample the same as ±12, checked in both directions.
TEST (TonesVoice, FormantsBeyondAnOctaveActAsAnOctave)
{
    const auto sample = buzzSample (110.0, 800.0, 1.0);
    auto voice = std::make_unique<pliven::TonesVoice>();
    for (float sign : { 1.0f, -1.0f })
    {
        const auto octave = play (*voice, sample.get(), { .formant = 12.0f * sign }, 24000);
        const auto beyond = play (*voice, sample.get(), { .formant = 30.0f * sign }, 24000);
        EXPECT_EQ (octave, beyond) << "sign " << sign;
    }
}

// The sound should end at endFrame / speed / rate: 24000 at speed 0.5 is 1.0 s, and 96000 (the
// whole 2 s sample) at speed 2 is also 1.0 s.
TEST (TonesVoice, StopsAtItsEndAndReportsDoneOnceDrained)
{
    const auto sample = tonalSample (220.0, 2.0, false);
    auto voice = std::make_unique<pliven::TonesVoice>();
    struct Case { double speed; int endFrame; double endSeconds; };
    for (auto [speed, endFrame, endSeconds] : { Case { 1.0, 24000, 0.5 }, Case { 0.5, 24000, 1.0 }, Case { 2.0, 96000, 1.0 } })
    {
        const auto out = play (*voice, sample.get(), { .speed = speed, .endFrame = endFrame }, 72000);
        EXPECT_NEAR (soundEndSeconds (out), endSeconds, 0.015) << "speed " << speed;
        EXPECT_TRUE (voice->done()) << "speed " << speed;
    }
}

// Cutting the marks to three must leave the voice silent and done, though it plays the same tone
// otherwise.
TEST (TonesVoice, ASampleWithoutMarksStaysSilent)
{
    auto sample = tonalSample (220.0, 0.5, false);
    sample->pitchMarks.resize (3);
    sample->markVoiced.resize (3);
    auto voice = std::make_unique<pliven::TonesVoice>();
    const auto out = play (*voice, sample.get(), {}, 4800);
    EXPECT_EQ (*std::max_element (out.begin(), out.end()), 0.0f);
    EXPECT_TRUE (voice->done());
}

} // namespace tonesvoicetest
