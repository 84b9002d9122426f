// analyse: what the plug-in's own code makes of an audio file, as JSON. The guide's hits (as
// the effect would hear the file on its track: start, strength, band) and the sample analysis
// a drop onto a layer computes (class and its flags, bars, tempo, root, key, slices), with the
// song at a given tempo when the file is dropped.

#include "Commands.h"
#include "FollowTrack.h"
#include "PlivenProcessor.h"
#include "HostAudio.h"
#include "SampleData.h"

#include <iostream>

namespace plivenhost
{
namespace
{
const char* const bandNames[] { "none", "low", "mid", "high" };
const char* const keyNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

juce::var keyText (int key)
{
    if (key < 0 || key > 23)
        return {};
    return juce::String (keyNames[key % 12]) + (key < 12 ? " major" : " minor");
}

juce::var guideHits (const pliven::SampleData& sample, float sense)
{
    juce::Array<juce::var> hits;
    for (const auto& hit : followTrack (sample.left.data(), sample.right.data(), sample.frames, sample.rate, sense))
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("frame", (juce::int64) hit.start);
        o->setProperty ("seconds", (double) hit.start / sample.rate);
        o->setProperty ("strength", (double) hit.strength);
        o->setProperty ("band", bandNames[std::clamp (hit.band, 0, 3)]);
        hits.add (juce::var (o));
    }
    return hits;
}

juce::var sampleAnalysis (const PlivenProcessor::Layer& layer)
{
    const auto& s = *layer.sample;
    auto* o = new juce::DynamicObject();
    o->setProperty ("name", s.name);
    o->setProperty ("frames", s.frames);
    o->setProperty ("rate", s.rate);
    o->setProperty ("seconds", s.frames / s.rate);
    o->setProperty ("class", s.oneShot ? "one-shot" : (s.beatLoop ? "beat loop" : (s.tonal ? "tonal" : "loop")));
    o->setProperty ("oneShot", s.oneShot);
    o->setProperty ("beatLoop", s.beatLoop);
    o->setProperty ("tonal", s.tonal);
    o->setProperty ("bars", s.bars);
    o->setProperty ("bpm", s.bpm);
    o->setProperty ("root", s.rootPitch >= 0.0f ? juce::var ((double) s.rootPitch) : juce::var());
    o->setProperty ("key", keyText (s.key));
    o->setProperty ("keyConfidence", (double) s.keyConfidence);
    o->setProperty ("defaultWarp", s.defaultWarp);
    o->setProperty ("defaultPlay", s.defaultPlay);
    juce::Array<juce::var> onsets, slices;
    for (const auto frame : s.onsets)
        onsets.add (frame);
    for (const auto frame : layer.slices)
        slices.add (frame);
    o->setProperty ("onsets", onsets);
    o->setProperty ("sliceMode", layer.sliceMode);
    o->setProperty ("slices", slices);
    return juce::var (o);
}
} // namespace

int runAnalyse (const CommandLine& args)
{
    args.allowOnly ({ "--rate", "--sense", "--tempo" });
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    const double rate = args.number ("--rate", 48000.0);
    const double sense = args.number ("--sense", 0.6);
    const double tempo = args.number ("--tempo", 120.0);
    if (! (rate >= 8000.0 && rate <= 768000.0))
        throw HostError ("--rate must be from 8000 to 768000");
    if (! (sense >= 0.0 && sense <= 1.0))
        throw HostError ("--sense must be from 0 to 1");
    if (! (tempo >= 20.0 && tempo <= 999.0))
        throw HostError ("--tempo must be from 20 to 999");
    if (! file.existsAsFile())
        throw HostError ("cannot find " + file.getFullPathName().toStdString());

    // The sample as a drop onto the first layer makes it, at the host rate, in a song that the
    // host's transport has shown at the tempo (one block is enough for the plug-in to know it).
    PlivenProcessor processor (0, 0);
    processor.prepareToPlay (rate, 512);
    RunningPlayHead song (rate, tempo, false, 0.0);
    processor.setPlayHead (&song);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer noMidi;
    processor.processBlock (block, noMidi);
    processor.setPlayHead (nullptr);
    if (! processor.loadFileSync (0, file))
        throw HostError (processor.getStatus().toStdString());
    const auto layer = processor.copyLayer (0);
    if (layer.sample == nullptr)
        throw HostError ("the file gave no sample");

    auto* root = new juce::DynamicObject();
    root->setProperty ("file", file.getFullPathName());
    root->setProperty ("sensitivity", sense);
    root->setProperty ("tempo", processor.engine.tempo.load());
    root->setProperty ("hits", guideHits (*layer.sample, (float) sense));
    root->setProperty ("sample", sampleAnalysis (layer));
    std::cout << juce::JSON::toString (juce::var (root)) << "\n";
    return 0;
}
} // namespace plivenhost
