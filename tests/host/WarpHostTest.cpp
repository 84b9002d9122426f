// The warps that keep time through the real instrument module: a tonal loop loaded through the
// processor, saved as a session (whose restore renders the loop's pitch-shift bank) and played by
// the host at two tempos as a song-locked Gate loop in Tones and Complex, and on a MIDI note in
// Slice, transposed; and a reversed loop that keeps its bar on the song's through a host cycle.

#include "ClickLoop.h"
#include "HostRunner.h"
#include "PlivenProcessor.h"
#include "SampleData.h"
#include "ShiftBank.h"
#include "ScopedConfigHome.h"
#include "SmfBuilder.h"
#include "ToneFit.h"
#include "WavFiles.h"
#include "WorkFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace warphosttest
{

namespace
{
constexpr double rate = 48000.0;

class WarpHost : public pliventest::WorkFolderTest
{
protected:
    pliventest::ScopedConfigHome config;
};

struct WarpCase
{
    const char* label;
    float warp;
    float play;       // 1 Gate (a song-locked loop), 3 Hit (on the MIDI note)
    float pitch;
    double semitones; // what the layer should sound at
};
} // namespace

TEST_F (WarpHost, ATransposedTonalLoopSoundsAtItsNewPitchInEveryWarp)
{
    // Two seconds of a 220 Hz tone with harmonics: one bar at 120 bpm.
    juce::AudioBuffer<float> tone (2, 96000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
    {
        const double phase = 2.0 * M_PI * 220.0 * i / rate;
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, i, (float) (0.4 * std::sin (phase) + 0.2 * std::sin (2 * phase) + 0.1 * std::sin (3 * phase)));
    }
    ASSERT_TRUE (pliventest::writeFloatWav (work.getChildFile ("tone.wav"), tone, rate));

    const WarpCase cases[] { { "Tones", 3.0f, 1.0f, 7.0f, 7.0 }, { "Complex", 4.0f, 1.0f, 7.0f, 7.0 },
                             { "Slice", 5.0f, 3.0f, 7.0f, 7.0 }, { "Slice folded", 5.0f, 3.0f, 8.0f, -4.0 } };
    smf::Track track;
    track.note (0, 480 * 6, 1, 60).end (480 * 6);
    const auto midi = smf::file ({ track }, 480);
    ASSERT_TRUE (work.getChildFile ("note.mid").replaceWithData (midi.data(), midi.size()));
    {
        const juce::ScopedJuceInitialiser_GUI messageThread;
        PlivenProcessor processor (0, 1);
        processor.loadFile (0, work.getChildFile ("tone.wav"));
        processor.waitForLoads();
        const auto sample = processor.copyLayer (0).sample;
        ASSERT_NE (sample, nullptr) << processor.getStatus();
        ASSERT_TRUE (pliven::wantsShiftBank (*sample)) << "the loaded loop gets no pitch-shift bank";
        processor.setParamValue ("l1on", 1.0f);
        processor.setParamValue ("l1notes", 0.0f); // the layer's pitch alone: not the note's,
        processor.setParamValue ("l1key", 0.0f);   // nor the song's key
        for (const auto& c : cases)
        {
            processor.setParamValue ("l1trig", c.play == 1.0f ? 0.0f : 1.0f);
            processor.setParamValue ("l1play", c.play);
            processor.setParamValue ("l1warp", c.warp);
            processor.setParamValue ("l1pitch", c.pitch);
            juce::MemoryBlock session;
            processor.getStateInformation (session);
            ASSERT_TRUE (work.getChildFile (juce::String (c.label) + ".pliven").replaceWithData (session.getData(), session.getSize()));
        }
    }

    for (const auto& c : cases)
        for (const char* tempo : { "120", "60" })
        {
            if (c.play != 1.0f && juce::String (tempo) == "60")
                continue; // a note plays the same at any tempo
            const auto out = path (juce::String (c.label) + tempo + ".wav");
            const auto r = pliventest::runHost (PLIVEN_HOST_TOOL, { "render", PLIVEN_INSTRUMENT_BUNDLE, "--length", "3", "--out", out,
                                                                    "--state-in", path (juce::String (c.label) + ".pliven"),
                                                                    "--midi", path ("note.mid"), "--tempo", tempo, "--playing",
                                                                    "--random-blocks", "5",
                                                                    // the restored loop's pitch-shift bank renders first
                                                                    "--wait", c.warp == 5.0f ? "15000" : "0" });
            ASSERT_EQ (r.exitCode, 0) << r.output;
            const auto audio = pliventest::readAudioFile (juce::File (out));
            std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
            const double expected = 220.0 * std::pow (2.0, c.semitones / 12.0);
            const double hz = pliventest::fundamental (left, expected, rate, (int) (0.5 * rate), (int) (2.5 * rate));
            EXPECT_NEAR (pliventest::centsBetween (hz, expected), 0.0, 5.0) << c.label << " at " << tempo << " bpm: " << hz << " Hz";
        }
}

TEST_F (WarpHost, AReversedLoopPlaysItsBarBackwardsOnTheBeatsThroughACycle)
{
    // A one-bar loop with ascending clicks on its beats, dropped on a layer as a Beats loop,
    // reversed and played by the song at 90 BPM; the host's cycle jumps back to the start
    // every six beats, so the bar's position in the song moves.
    const auto loop = pliventest::ascendingClickLoop();
    juce::AudioBuffer<float> clicks (2, (int) loop.size());
    for (int c = 0; c < 2; ++c)
        clicks.copyFrom (c, 0, loop.data(), (int) loop.size());
    ASSERT_TRUE (pliventest::writeFloatWav (work.getChildFile ("clicks.wav"), clicks, rate));
    {
        const juce::ScopedJuceInitialiser_GUI messageThread;
        PlivenProcessor processor (0, 1);
        processor.loadFile (0, work.getChildFile ("clicks.wav"));
        processor.waitForLoads();
        ASSERT_NE (processor.copyLayer (0).sample, nullptr) << processor.getStatus();
        processor.editLayer (0, [] (PlivenProcessor::Layer& l) { l.bars = 1.0; }, false);
        for (const auto& [id, value] : { std::pair { "l1on", 1.0f }, { "l1trig", 0.0f }, { "l1play", 1.0f }, { "l1warp", 2.0f },
                                         { "l1reverse", 1.0f }, { "l1notes", 0.0f }, { "l1key", 0.0f }, { "l1pitch", 0.0f },
                                         { "l1start", 0.0f }, { "l1attack", 0.5f } })
            processor.setParamValue (id, value);
        juce::MemoryBlock session;
        processor.getStateInformation (session);
        ASSERT_TRUE (work.getChildFile ("reversed.pliven").replaceWithData (session.getData(), session.getSize()));
    }

    const auto r = pliventest::runHost (PLIVEN_HOST_TOOL, { "render", PLIVEN_INSTRUMENT_BUNDLE, "--length", "8", "--out", path ("out.wav"),
                                                            "--state-in", path ("reversed.pliven"), "--tempo", "90", "--playing",
                                                            "--loop-beats", "6", "--random-blocks", "11" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto audio = pliventest::readAudioFile (juce::File (path ("out.wav")));
    const std::vector<float> out (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());

    // The cycle jumps at the first block after beat 6: from beat 7 on, the song is six beats back.
    const double spb = rate * 60.0 / 90.0;
    const auto loudestOnBeat1 = std::fabs (out[(size_t) pliventest::loudestNear (out, spb, (int) (spb / 4))]);
    ASSERT_GT (loudestOnBeat1, 0.1f);
    for (const int n : { 1, 2, 3, 4, 5, 7, 8, 9, 10, 11 })
    {
        const int songBeat = n < 6 ? n : n - 6;
        const int loudest = pliventest::loudestNear (out, n * spb, (int) (spb / 4));
        EXPECT_LE (std::abs (loudest - n * spb), 1.0) << "beat " << n;
        EXPECT_NEAR (std::fabs (out[(size_t) loudest]) / loudestOnBeat1, pliventest::reversedClickOn (songBeat) / pliventest::reversedClickOn (1), 0.03)
            << "beat " << n << " (song beat " << songBeat << ")";
    }
}

} // namespace warphosttest
