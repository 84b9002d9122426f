// Both modules in one host process, as a Linux DAW runs every plug-in: in either order, both
// alive at once, and unloaded and loaded again. Every instance starts from its own start preset
// and renders exactly what the same module renders alone in a process of its own.

#include "DelayedCopy.h"
#include "HostRunner.h"
#include "SameSamples.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

namespace moduleshosttest
{

namespace
{
// The effect's latency in samples; the INIT render must be the track delayed by exactly this much.
constexpr int effectLatency = 3840; // 0.08 s at 48 kHz

// bundle is passed to the host, fileName is the module name the host reports under
// instance.N.module and also names the reference file, startPreset is the program each new
// instance must report.
struct Module
{
    const char* bundle;
    const char* fileName;
    const char* startPreset;
};

const Module effect { PLIVEN_EFFECT_BUNDLE, "Orlenby Pliven", "Follow - Hit On Every Hit" };
const Module instrument { PLIVEN_INSTRUMENT_BUNDLE, "Orlenby Pliven Instrument", "Follow - Notes + Rhythm" };

// Fixture shared by the whole suite: the work folder, the config home, the input files and both
// references are made once in SetUpTestSuite and removed in TearDownTestSuite.
class ModulesInOneProcess : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A fresh Uuid in the folder name keeps test runs from sharing a folder.
        work = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("pliven-modules-" + juce::Uuid().toString()));
        ASSERT_TRUE (work->createDirectory().wasOk());
        config = new pliventest::ScopedConfigHome();

        // Hits for the effect's start preset to answer, notes for the instrument's.
        auto track = pliventest::makeNoise (2, 72000, 3, 0.05f);
        // 72000 samples is 1.5 s; every 12000 samples the noise is overwritten by a 1500-sample
        // decaying hit, six hits in all.
        for (int start = 0; start < track.getNumSamples(); start += 12000)
            for (int i = 0; i < 1500; ++i)
                for (int c = 0; c < 2; ++c)
                    track.setSample (c, start + i, 0.7f * std::exp (-i / 250.0f) * std::sin (i * 0.04f));
        ASSERT_TRUE (pliventest::writeFloatWav (file ("track.wav"), track, 48000.0));
        writeNotes (file ("notes.mid"));

        // Each module is rendered alone, in a host process of its own, with the same track, MIDI,
        // tempo, transport and 512-sample blocks as the modules runs, so the comparison below is
        // like for like.
        for (const auto* module : { &effect, &instrument })
        {
            const auto r = pliventest::runHost (PLIVEN_HOST_TOOL, { "render", module->bundle, "--in", file ("track.wav").getFullPathName(),
                                                                    "--midi", file ("notes.mid").getFullPathName(), "--tempo", "120",
                                                                    "--playing", "--block", "512",
                                                                    "--out", reference (*module).getFullPathName() });
            ASSERT_EQ (r.exitCode, 0) << r.output;
        }
    }

    static void TearDownTestSuite()
    {
        delete config;
        work->deleteRecursively();
        delete work;
    }

    static juce::File file (const juce::String& name) { return work->getChildFile (name); }
    // For example "Orlenby Pliven alone.wav" for the effect.
    static juce::File reference (const Module& module) { return file (juce::String (module.fileName) + " alone.wav"); }

    static void writeNotes (const juce::File& target)
    {
        juce::MidiMessageSequence notes;
        for (int beat = 0; beat < 3; ++beat)
        {
            // Notes 48, 55 and 62 on beats 0, 1 and 2, each lasting 360 ticks, three quarters of a
            // beat.
            notes.addEvent (juce::MidiMessage::noteOn (1, 48 + 7 * beat, (juce::uint8) 100), beat * 480.0);
            notes.addEvent (juce::MidiMessage::noteOff (1, 48 + 7 * beat), beat * 480.0 + 360.0);
        }
        notes.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (notes);
        juce::FileOutputStream stream (target);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (midi.writeTo (stream));
    }

    // Largest absolute sample over every channel; 0 for a silent or empty buffer.
    static float peak (const juce::AudioBuffer<float>& audio)
    {
        float most = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            most = std::max (most, audio.getMagnitude (c, 0, audio.getNumSamples()));
        return most;
    }

    // Pointers set in SetUpTestSuite and owned by the fixture until TearDownTestSuite deletes
    // them.
    static inline juce::File* work = nullptr;
    static inline pliventest::ScopedConfigHome* config = nullptr;
};

struct ModulesRun
{
    const char* label;
    std::vector<const Module*> order;
    std::vector<const char*> flags;
};

TEST_F (ModulesInOneProcess, EveryInstanceStartsFromItsPresetAndRendersAsItDoesAlone)
{
    const ModulesRun runs[] {
        { "the effect, then the instrument", { &effect, &instrument }, {} },
        { "the instrument, then the effect", { &instrument, &effect }, {} },
        { "both alive at once", { &effect, &instrument }, { "--together" } },
        { "unloaded and loaded again", { &instrument, &effect }, { "--reload" } },
    };

    for (const auto& run : runs)
    {
        SCOPED_TRACE (run.label);
        // Output folder named from the label with spaces made hyphens and commas dropped, e.g.
        // "the-effect-then-the-instrument".
        const auto out = file (juce::String (run.label).replaceCharacter (' ', '-').removeCharacters (","));
        juce::StringArray args { "modules" };
        for (const auto* module : run.order)
            args.add (module->bundle);
        args.addArray (juce::StringArray { "--out-dir", out.getFullPathName(), "--in", file ("track.wav").getFullPathName(),
                                           "--midi", file ("notes.mid").getFullPathName(), "--block", "512" });
        for (const auto* flag : run.flags)
            args.add (flag);

        const auto r = pliventest::runHost (PLIVEN_HOST_TOOL, args, 240000);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        // Only a run whose first flag is --reload is treated as a reload.
        const bool reloaded = ! run.flags.empty() && juce::String (run.flags[0]) == "--reload";
        if (reloaded)
        {
            EXPECT_EQ (r["unloaded"], "yes") << r.output;
        }

        // A reload creates each module's instance twice: two modules give four instances, numbered
        // 1 to 4.
        const int instances = (int) run.order.size() * (reloaded ? 2 : 1);
        for (int n = 1; n <= instances; ++n)
        {
            // Instance n belongs to order[(n - 1) % size]; in the reload run, with instrument then
            // effect, instances 1 and 3 are the instrument and 2 and 4 the effect.
            const auto& module = *run.order[(size_t) (n - 1) % run.order.size()];
            const auto key = "instance." + std::to_string (n);
            SCOPED_TRACE (key + " " + module.fileName);
            ASSERT_EQ (r[key + ".module"], module.fileName) << r.output;
            EXPECT_EQ (r[key + ".program"], module.startPreset);

            const auto started = pliventest::readAudioFile (out.getChildFile (juce::String (n) + "-start.wav"));
            EXPECT_GT (peak (started), 0.05f) << "the start preset sounds nothing";
            EXPECT_TRUE (pliventest::sameSamples (started, pliventest::readAudioFile (reference (module))))
                << "the start preset renders otherwise than it does with the module alone in its process";

            // Only the effect is rendered with program 0 and compared with the delayed track.
            if (&module == &effect)
            {
                const auto init = pliventest::readAudioFile (out.getChildFile (juce::String (n) + "-program0.wav"));
                const auto difference = pliventest::firstDifferenceFromDelayedCopy (
                    pliventest::readAudioFile (file ("track.wav")), init, effectLatency);
                EXPECT_TRUE (difference.isEmpty()) << "INIT is not the delayed track: " << difference;
            }
        }
    }
}
} // namespace

} // namespace moduleshosttest
