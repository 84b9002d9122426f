// What a DAW sees when it loads the two modules: factory classes, identity, buses, parameters,
// programs and latency, read through JUCE's VST3 hosting by pliven-host.

#include "FactoryPreset.h"
#include "HostRunner.h"
#include "ScopedConfigHome.h"

#include <gtest/gtest.h>

#include <map>

namespace hostidentitytest
{

namespace
{
using pliventest::HostResult;

// One module under test: a label used in cache keys and test names, the bundle handed to the host
// tool, and whether it is the instrument, which switches many expected values.
struct Module
{
    const char* label;
    const char* bundle;
    bool instrument;
};

const Module effect { "effect", PLIVEN_EFFECT_BUNDLE, false };
const Module instrument { "instrument", PLIVEN_INSTRUMENT_BUNDLE, true };

/** One "info" run per module and rate, shared by the tests. */
const HostResult& info (const Module& module, double rate = 48000.0)
{
    static std::map<std::string, HostResult> cache;
    const auto key = std::string (module.label) + "@" + std::to_string (rate);
    auto found = cache.find (key);
    if (found == cache.end())
    {
        // The config home is scoped only around the first run for a key. A cached result is
        // returned without one.
        pliventest::ScopedConfigHome config;
        found = cache.emplace (key, pliventest::runHost (PLIVEN_HOST_TOOL,
                                                         { "info", module.bundle, "--rate", juce::String (rate) })).first;
    }
    return found->second;
}

std::string paramKey (int index, const char* field)
{
    // Builds keys such as "param.3.name", under which the host output lists each parameter by its
    // index.
    return "param." + std::to_string (index) + "." + field;
}

juce::String vstId (const juce::String& paramId)
{
    // Takes the JUCE string hash as unsigned and clears its top bit, so the expected number lies
    // in 0 to 0x7fffffff.
    return juce::String ((juce::uint32) paramId.hashCode() & 0x7fffffffu);
}

// These are the 23 global IDs in host order. globalTexts must keep the same order and length,
// since index g reads both arrays.
const char* globalIds[] { "mode", "mix", "dry", "output", "sense", "swing", "width", "guide", "guideHear",
                          "guideLevel", "keyRoot", "scale", "roll", "rollStyle", "rollTone", "rollPitch",
                          "rollDecay", "humanize", "fillAmount", "fillCycle", "fillLength", "fillAll", "seed" };

// Name and default value text of each global parameter, in order.
const std::pair<const char*, const char*> globalTexts[] {
    { "Page", "LAYERS" }, { "Layers", "100%" }, { "Track", "100%" }, { "Output", "0.0 dB" },
    { "Hit sensitivity", "60%" }, { "Swing", "50%" }, { "Width", "60%" }, { "Guide", "Auto" },
    { "Hear guide clip", "On" }, { "Guide clip level", "-6.0 dB" }, { "Key", "Auto" }, { "Scale", "Auto" },
    { "Roll", "50%" }, { "Roll style", "Tight" }, { "Ghost tone", "45%" }, { "Ghost pitch", "0 st" },
    { "Ghost decay", "50%" }, { "Humanize", "30%" }, { "Fill amount", "100%" }, { "Every", "8 bars" },
    { "Fill length", "1 bar" }, { "Whole loop", "Off" }, { "Variation", "1" }
};

// These are the 22 per-layer suffixes. Each ID is "l", then the layer number 1 to 4, then the
// suffix, as in "l2trig". layerTexts pairs with them by index.
const char* layerKeys[] { "on", "level", "pan", "pitch", "fine", "attack", "release", "length", "tone", "start",
                          "tune", "formant", "glide", "trig", "notes", "play", "warp", "order", "band", "fold",
                          "reverse", "key" };

// The test prefixes each name with "L<n> ". Every layer keeps these defaults except On, which is
// On only for layer 1.
const std::pair<const char*, const char*> layerTexts[] {
    { "On", "On" }, { "Level", "-6.0 dB" }, { "Pan", "C" }, { "Pitch", "0 st" }, { "Fine", "0 ct" },
    { "Attack", "2.0 ms" }, { "Release", "40 ms" }, { "Length", "100%" }, { "Tone", "flat" }, { "Start", "0%" },
    { "Tune", "50%" }, { "Formant", "0.0 st" }, { "Glide", "0.0 ms" }, { "Rhythm from", "Guide" },
    { "Follow notes", "Off" }, { "Play", "Auto" }, { "Warp", "Auto" }, { "Chop order", "In order" },
    { "Hits", "Any" }, { "Nearest octave", "Off" }, { "Reverse", "Off" }, { "Key match", "Off" }
};

class HostIdentity : public ::testing::TestWithParam<Module>
{
};

TEST_P (HostIdentity, LoadsAndReportsTheBuildIdentity)
{
    const auto& m = GetParam();
    const auto& r = info (m);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // Every value is compared as a string, so flags come back as "1" or "0".
    EXPECT_EQ (r["name"], m.instrument ? "Orlenby PLIVEN Instrument" : "Orlenby PLIVEN");
    EXPECT_EQ (r["processorName"], r["name"]);
    EXPECT_EQ (r["manufacturer"], "Orlenby Audio");
    EXPECT_EQ (r["version"], "1.0.1");
    EXPECT_EQ (r["format"], "VST3");
    EXPECT_EQ (r["isInstrument"], m.instrument ? "1" : "0");
    if (m.instrument)
        EXPECT_EQ (r["category"], "Instrument");
    else
        EXPECT_NE (juce::String (r["category"]).indexOf ("Fx"), -1) << r["category"];

    EXPECT_EQ (r["tail"], "2");
    EXPECT_EQ (r["acceptsMidi"], "1");
    EXPECT_EQ (r["producesMidi"], "0");
    EXPECT_EQ (r["hasEditor"], "1");
}

TEST_P (HostIdentity, FactoryDeclaresTheProcessorAndControllerClasses)
{
    const auto& m = GetParam();
    const auto& r = info (m);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    EXPECT_EQ (r["factory.vendor"], "Orlenby Audio");
    EXPECT_EQ (r["factory.url"], "");
    EXPECT_EQ (r["factory.email"], "");
    EXPECT_EQ (r["factory.flags"], "16"); // Unicode class infos

    // Class IDs: a fixed word pair per class, then the manufacturer code and the plug-in code.
    const std::string codes = m.instrument ? "4F726C62506C7649" : "4F726C62506C766E"; // "Orlb", "PlvI"/"Plvn"
    // The test stops here if fewer than two classes are listed, before class.0 and class.1 are
    // read.
    ASSERT_GE (r.integer ("factory.classes"), 2);
    EXPECT_EQ (r["class.0.category"], "Audio Module Class");
    // The two class IDs share their first eight hex digits and the trailing codes. They differ
    // only in the eight digits between.
    EXPECT_EQ (r["class.0.cid"], "ABCDEF019182FAEB" + codes);
    EXPECT_EQ (r["class.1.category"], "Component Controller Class");
    EXPECT_EQ (r["class.1.cid"], "ABCDEF011234ABCD" + codes);

    // The processor and controller classes must carry the same name, codes, vendor and version.
    for (int c = 0; c < 2; ++c)
    {
        const auto k = "class." + std::to_string (c) + ".";
        EXPECT_EQ (r[k + "name"], r["name"]);
        EXPECT_EQ (r[k + "manufacturerCode"], "Orlb");
        EXPECT_EQ (r[k + "pluginCode"], m.instrument ? "PlvI" : "Plvn");
        EXPECT_EQ (r[k + "cardinality"], "2147483647"); // many instances
        EXPECT_EQ (r[k + "vendor"], "Orlenby Audio");
        EXPECT_EQ (r[k + "version"], "1.0.1");
        EXPECT_EQ (r[k + "flags"], m.instrument ? "2" : "0");
        EXPECT_EQ (r[k + "subCategories"], m.instrument ? "Instrument" : "Fx");
        // JUCE 7.0.5's VST3 client stamps the SDK version it bundles.
        EXPECT_TRUE (juce::String (r[k + "sdkVersion"]).startsWith ("VST 3.7")) << r[k + "sdkVersion"];
    }

    // JUCE 7.0.5's client registers no plug-in compatibility class; when one is there, it is ours.
    if (r.integer ("factory.classes") > 2)
    {
        // A third class is accepted only as the compatibility class. A fourth fails the test.
        EXPECT_EQ (r.integer ("factory.classes"), 3);
        EXPECT_EQ (r["class.2.category"], "Plugin Compatibility Class");
        EXPECT_EQ (r["class.2.cid"], "ABCDEF01C0DEF00D" + codes);
        EXPECT_EQ (r["class.2.flags"], "0");
        EXPECT_EQ (r["class.2.subCategories"], "");
    }
}

TEST_P (HostIdentity, DeclaresItsBuses)
{
    const auto& m = GetParam();
    const auto& r = info (m);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    ASSERT_EQ (r["outputBuses"], "1");
    EXPECT_EQ (r["output.0.name"], "Output");
    EXPECT_EQ (r["output.0.layout"], "stereo");
    EXPECT_EQ (r["output.0.enabled"], "1");
    EXPECT_EQ (r["output.0.channels"], "2");

    if (m.instrument)
    {
        EXPECT_EQ (r["inputBuses"], "0");
        EXPECT_EQ (r["totalInputChannels"], "0");
        return;
    }
    ASSERT_EQ (r["inputBuses"], "2");
    EXPECT_EQ (r["input.0.name"], "Input");
    EXPECT_EQ (r["input.0.layout"], "stereo");
    EXPECT_EQ (r["input.0.enabled"], "1");
    EXPECT_EQ (r["input.1.name"], "Sidechain");
    EXPECT_EQ (r["input.1.layout"], "stereo");
    EXPECT_EQ (r["input.1.enabled"], "0");
    EXPECT_EQ (r["input.1.enabledByDefault"], "0");
    EXPECT_EQ (r["totalInputChannels"], "2");
}

TEST_P (HostIdentity, ExposesOurParametersThenBypassProgramAndMidiControllers)
{
    const auto& m = GetParam();
    const auto& r = info (m);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // Ours, in layout order, under the VST3 numbers JUCE's client derives from our string IDs.
    int index = 0;
    // index runs on through both loops, so layer n's key k lands at 23 + (n - 1) * 22 + k. For
    // example, L2 Trig is k 13, which gives 23 + 22 + 13 = 58.
    for (int g = 0; g < 23; ++g, ++index)
    {
        SCOPED_TRACE (globalIds[g]);
        EXPECT_EQ (r[paramKey (index, "id")], vstId (globalIds[g]).toStdString());
        EXPECT_EQ (r[paramKey (index, "name")], globalTexts[g].first);
        EXPECT_EQ (r[paramKey (index, "defaultText")], globalTexts[g].second);
        EXPECT_EQ (r[paramKey (index, "automatable")], "1");
    }
    for (int layer = 1; layer <= 4; ++layer)
        for (int k = 0; k < 22; ++k, ++index)
        {
            const auto id = "l" + juce::String (layer) + layerKeys[k];
            SCOPED_TRACE (id);
            EXPECT_EQ (r[paramKey (index, "id")], vstId (id).toStdString());
            EXPECT_EQ (r[paramKey (index, "name")], ("L" + juce::String (layer) + " " + layerTexts[k].first).toStdString());
            // Only layer 1 starts switched on. Layers 2 to 4 show "Off" as their On default.
            const std::string expectedDefault = (k == 0 && layer > 1) ? "Off" : layerTexts[k].second;
            EXPECT_EQ (r[paramKey (index, "defaultText")], expectedDefault);
        }
    // 23 + 4 * 22 = 111, so bypass follows at index 111. The L4 Key match check pins the last of
    // ours at 110.
    ASSERT_EQ (index, 111);
    EXPECT_EQ (r[paramKey (110, "name")], "L4 Key match");

    // JUCE's client adds the bypass parameter ('byps')...
    EXPECT_EQ (r[paramKey (index, "name")], "Bypass");
    // The ID is compared as the decimal value of the four-character code.
    EXPECT_EQ (r[paramKey (index, "id")], std::to_string (0x62797073));
    EXPECT_EQ (r[paramKey (index, "defaultText")], "Off");
    ++index;

    // ...a program parameter ('prst') only when there is more than one program...
    const int programs = r.integer ("programs");
    // When present, the program parameter takes the next index and shifts every controller after
    // it by one.
    if (programs > 1)
    {
        EXPECT_EQ (r[paramKey (index, "name")], "Program");
        EXPECT_EQ (r[paramKey (index, "id")], std::to_string (0x70727374));
        ++index;
    }

    // ...and 16 channels x 130 controllers that carry host controller data into the MIDI input.
    for (int channel = 0; channel < 16; ++channel)
        for (int cc = 0; cc < 130; ++cc, ++index)
        {
            // Names take the form "MIDI CC <channel>|<controller>", for channel 0 to 15 and
            // controller 0 to 129, and each must be non-automatable.
            const auto expected = "MIDI CC " + std::to_string (channel) + "|" + std::to_string (cc);
            if (r[paramKey (index, "name")] != expected || r[paramKey (index, "automatable")] != "0")
            {
                ADD_FAILURE() << "parameter " << index << " is \"" << r[paramKey (index, "name")]
                              << "\", expected a hidden \"" << expected << "\"";
                // The loop stops at the first mismatch, so a shifted block reports one failure
                // instead of up to 2080.
                return;
            }
        }
    EXPECT_EQ (r.integer ("parameters"), index);
    // 16 * 130 = 2080 controllers. With the effect's 189 programs this gives 111 + 1 + 1 + 2080 =
    // 2193.
    EXPECT_EQ (r.integer ("parameters"), 111 + 1 + (programs > 1 ? 1 : 0) + 2080);
}

TEST_P (HostIdentity, ProgramListAnswersOutOfRangeIndicesWithEmptyNames)
{
    const auto& m = GetParam();
    const auto& r = info (m);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const int programs = r.integer ("programs");
    // JUCE's client offers a program list only for more than one program.
    EXPECT_NE (programs, 1);
    for (int i = 0; i < programs; ++i)
        EXPECT_FALSE (r["program." + std::to_string (i)].empty()) << "program " << i;
    // has() checks that the host printed an entry for index -1 at all, which the empty-name check
    // alone would not show. One past the end and the largest int must also read empty.
    EXPECT_TRUE (r.has ("programName[-1]"));
    EXPECT_EQ (r["programName[-1]"], "");
    EXPECT_EQ (r["programName[" + std::to_string (programs) + "]"], "");
    EXPECT_EQ (r["programName[2147483647]"], "");
    EXPECT_GE (r.integer ("currentProgram"), 0);
}

TEST_P (HostIdentity, OutOfRangeProgramsNeverLeaveTheList)
{
    // A VST3 host sends a program change as the normalised program parameter: a negative index
    // changes nothing, one beyond the list reaches the plug-in as the last program.
    const auto& m = GetParam();
    // One config home spans every run in this test.
    pliventest::ScopedConfigHome config;
    const auto run = [&m] (const juce::String& program)
    {
        return pliventest::runHost (PLIVEN_HOST_TOOL, { "info", m.bundle, "--program", program, "--no-factory" });
    };
    // The reference is the last valid program, programs - 1, which is 188 for the effect's 189.
    const auto last = run (juce::String (info (m).integer ("programs") - 1));
    // "-1" and the smallest int must match a plain info run, and 100000 must match the last
    // program.
    for (auto [program, expected] : { std::pair { "-1", &info (m) }, { "-2147483648", &info (m) }, { "100000", &last } })
    {
        const auto r = run (program);
        ASSERT_EQ (r.exitCode, 0) << program << "\n" << r.output;
        // Only our 111 parameters' value texts are compared. Bypass, program and controllers are
        // left out.
        for (int i = 0; i < 111; ++i)
            EXPECT_EQ (r[paramKey (i, "valueText")], (*expected)[paramKey (i, "valueText")]) << program << ", parameter " << i;
    }
}

TEST_P (HostIdentity, OffersTheFactoryPresetsOfItsBuildAndStartsFromItsStartPreset)
{
    const auto& m = GetParam();
    const auto& r = info (m);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // The effect offers every entry; the instrument the 71 on built-in sounds, entries 0 to 70.
    const auto& table = pliven::factoryPresets();
    // The instrument offers the first 71 entries in table order, so program i always names table
    // entry i.
    ASSERT_EQ (table.size(), 189u);
    const int offered = m.instrument ? 71 : 189;
    ASSERT_EQ (r.integer ("programs"), offered);
    for (int i = 0; i < offered; ++i)
        EXPECT_EQ (r["program." + std::to_string (i)], table[(size_t) i].name.toStdString()) << "program " << i;

    // The current index is compared as a string, then used as the key for its own program name.
    EXPECT_EQ (r["currentProgram"], m.instrument ? "2" : "1");
    EXPECT_EQ (r["program." + r["currentProgram"]], m.instrument ? "Follow - Notes + Rhythm" : "Follow - Hit On Every Hit");
}

INSTANTIATE_TEST_SUITE_P (BothModules, HostIdentity, ::testing::Values (effect, instrument),
                          [] (const auto& p) { return std::string (p.param.label); });

// A module, a sample rate and the latency in samples expected at that rate.
struct LatencyCase
{
    Module module;
    double rate;
    int latency;
};

class HostLatency : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P (HostLatency, ReportsTheLookAheadForTheRate)
{
    const auto& c = GetParam();
    const auto& r = info (c.module, c.rate);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r.integer ("latency"), c.latency);
}

// The effect expects 0.08 s of samples at each rate: 44100 * 0.08 = 3528, 48000 * 0.08 = 3840 and
// 96000 * 0.08 = 7680. The instrument expects 0. Names such as "effect_44100" come from the label
// and the integer rate.
INSTANTIATE_TEST_SUITE_P (Rates, HostLatency,
                          ::testing::Values (LatencyCase { effect, 44100.0, 3528 }, LatencyCase { effect, 48000.0, 3840 },
                                             LatencyCase { effect, 96000.0, 7680 }, LatencyCase { instrument, 44100.0, 0 },
                                             LatencyCase { instrument, 48000.0, 0 }, LatencyCase { instrument, 96000.0, 0 }),
                          [] (const auto& p) { return std::string (p.param.module.label) + "_" + std::to_string ((int) p.param.rate); });

TEST (HostLayouts, EffectAcceptsMatchingMainBusesAndAnySideChainWidth)
{
    pliventest::ScopedConfigHome config;
    // The layouts command prints "accepted" or "refused" for each combination it tries.
    const auto r = pliventest::runHost (PLIVEN_HOST_TOOL, { "layouts", PLIVEN_EFFECT_BUNDLE });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // layout.<main input>.<main output>.<side-chain>
    EXPECT_EQ (r["layout.stereo.stereo.disabled"], "accepted");
    EXPECT_EQ (r["layout.mono.mono.disabled"], "accepted");
    EXPECT_EQ (r["layout.mono.mono.stereo"], "accepted");
    EXPECT_EQ (r["layout.stereo.stereo.mono"], "accepted");
    // The main input and output must match in width, while the side chain may be disabled, mono or
    // stereo.
    EXPECT_EQ (r["layout.mono.stereo.disabled"], "refused");
    EXPECT_EQ (r["layout.stereo.mono.disabled"], "refused");
    // A side chain does not rescue mismatched main buses.
    EXPECT_EQ (r["layout.mono.stereo.stereo"], "refused");
}

TEST (HostLayouts, InstrumentHasNoInputToEnable)
{
    pliventest::ScopedConfigHome config;
    const auto r = pliventest::runHost (PLIVEN_HOST_TOOL, { "layouts", PLIVEN_INSTRUMENT_BUNDLE });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r["layout.disabled.stereo.disabled"], "accepted");
    EXPECT_EQ (r["layout.disabled.mono.disabled"], "accepted");
    // The instrument lists only layouts with a disabled input, so no key with a stereo main input
    // appears.
    EXPECT_FALSE (r.has ("layout.stereo.stereo.disabled"));
}

TEST (HostErrors, MissingBundleFailsWithAMessage)
{
    // This test runs without a config home. A missing bundle must exit with 1 and say "no such
    // bundle" in its output.
    const auto r = pliventest::runHost (PLIVEN_HOST_TOOL, { "info", "/nonexistent/Nothing.vst3" });
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_TRUE (r.output.contains ("no such bundle")) << r.output;
}
} // namespace

} // namespace hostidentitytest
