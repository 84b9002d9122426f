// key-eval: runs the sample analysis a drop onto a layer makes over the tonal set (phrases in
// every key rendered from General MIDI, see TonalSet.h) and scores the key it names against the
// key each phrase was written in. Prints Markdown: the exact-key rate, the MIREX-weighted score
// (exact 1, a fifth away 0.5, relative 0.3, parallel 0.2), how the misses lie (a fifth up or
// down, relative, parallel, no key, other), by texture and by mode, and every miss. The key
// profiles applied to each phrase's own notes are scored too: they show what the set's truth
// allows. Drum loops alone should get no key: the ones given one are listed.
//
// usage: key-eval [--scratch DIR] [--rate HZ] [--lines FILE]
// --lines FILE writes one line per clip with its key and everything else the analysis decided
// (class, bars, tempo, root), to compare two builds with diff.

#include "KeyDetection.h"
#include "SampleAnalysis.h"
#include "SampleData.h"
#include "TonalSet.h"

#include <atomic>
#include <iostream>
#include <map>
#include <thread>

namespace
{
using namespace keyeval;

/** How a named key stands to the true one. */
enum class Relation { exact, fifthUp, fifthDown, relative, parallel, none, other };

Relation relationOf (int found, int truth)
{
    if (found < 0)
        return Relation::none;
    if (found == truth)
        return Relation::exact;
    const bool sameMode = (found < 12) == (truth < 12);
    const int up = ((found % 12) - (truth % 12) + 12) % 12;
    if (sameMode && up == 7)
        return Relation::fifthUp;
    if (sameMode && up == 5)
        return Relation::fifthDown;
    if (! sameMode && up == (truth < 12 ? 9 : 3))
        return Relation::relative;
    if (! sameMode && up == 0)
        return Relation::parallel;
    return Relation::other;
}

double mirexWeight (Relation relation)
{
    switch (relation)
    {
        case Relation::exact: return 1.0;
        case Relation::fifthUp:
        case Relation::fifthDown: return 0.5;
        case Relation::relative: return 0.3;
        case Relation::parallel: return 0.2;
        default: return 0.0;
    }
}

const char* relationName (Relation relation)
{
    switch (relation)
    {
        case Relation::exact: return "exact";
        case Relation::fifthUp: return "a fifth up";
        case Relation::fifthDown: return "a fifth down";
        case Relation::relative: return "relative";
        case Relation::parallel: return "parallel";
        case Relation::none: return "no key";
        default: return "other";
    }
}

struct Tally
{
    int clips = 0;
    double mirex = 0.0;
    std::map<Relation, int> counts;

    void add (Relation relation)
    {
        ++clips;
        mirex += mirexWeight (relation);
        ++counts[relation];
    }
    juce::String row (const juce::String& label) const
    {
        const auto count = [this] (Relation r) { return juce::String (counts.count (r) > 0 ? counts.at (r) : 0); };
        return "| " + label + " | " + juce::String (clips) + " | " + count (Relation::exact) + " ("
               + juce::String (100.0 * (counts.count (Relation::exact) > 0 ? counts.at (Relation::exact) : 0) / std::max (1, clips), 1)
               + " %) | " + juce::String (mirex / std::max (1, clips), 3) + " | " + count (Relation::fifthUp) + " | "
               + count (Relation::fifthDown) + " | " + count (Relation::relative) + " | " + count (Relation::parallel) + " | "
               + count (Relation::none) + " | " + count (Relation::other) + " |";
    }
};

void printTable (const char* title, const std::map<juce::String, Tally>& groups)
{
    std::cout << "\n### " << title << "\n\n| | clips | exact | MIREX | fifth up | fifth down | relative | parallel | no key | other |\n"
              << "|---|---|---|---|---|---|---|---|---|---|\n";
    for (const auto& [label, tally] : groups)
        std::cout << tally.row (label) << "\n";
}

/** What the analysis made of one clip. */
struct Result
{
    bool rendered = false;
    int key = -1;
    float confidence = 0.0f;
    juce::String others; // class, bars, tempo and root
};

Result analyse (const Clip& clip, const juce::File& scratch, double rate)
{
    juce::AudioBuffer<float> audio;
    // A phrase the sound font leaves almost silent (an instrument played outside its range)
    // would score the set, not the analysis.
    if (! renderClip (clip, scratch, rate, audio) || audio.getMagnitude (0, audio.getNumSamples()) < 0.01f)
        return {};
    pliven::SampleData sample;
    sample.name = clip.name();
    sample.rate = sample.sourceRate = rate;
    sample.frames = audio.getNumSamples();
    sample.left.assign (audio.getReadPointer (0), audio.getReadPointer (0) + sample.frames);
    sample.right.assign (audio.getReadPointer (1), audio.getReadPointer (1) + sample.frames);
    pliven::analyseSample (sample, 120.0);

    const char* kind = sample.oneShot ? "one-shot" : (sample.beatLoop ? "beat loop" : (sample.tonal ? "tonal" : "loop"));
    return { true, sample.key, sample.keyConfidence,
             juce::String (kind) + " | bars " + juce::String (sample.bars) + " | bpm " + juce::String (sample.bpm, 3)
                 + " | root " + juce::String (sample.rootPitch, 3) };
}
} // namespace

int main (int argc, char** argv)
{
    juce::File scratch = juce::File::getCurrentWorkingDirectory().getChildFile ("key-eval"), lines;
    double rate = 48000.0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--scratch" && hasValue)
            scratch = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--rate" && hasValue)
            rate = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--lines" && hasValue)
            lines = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
        {
            std::cerr << "usage: key-eval [--scratch DIR] [--rate HZ] [--lines FILE]\n";
            return 2;
        }
    }
    if (! (rate >= 8000.0 && rate <= 192000.0))
    {
        std::cerr << "key-eval: --rate must be from 8000 to 192000\n";
        return 2;
    }
    if (! renderingToolsPresent())
    {
        std::cerr << "key-eval: fluidsynth or fluid-soundfont-gm missing\n";
        return 1;
    }
    if (! scratch.createDirectory())
    {
        std::cerr << "key-eval: cannot create " << scratch.getFullPathName() << "\n";
        return 1;
    }

    const auto set = buildTonalSet();
    std::vector<Result> results (set.size());
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back ([&]
        {
            for (size_t i; (i = next++) < set.size();)
                results[i] = analyse (set[i], scratch, rate);
        });
    for (auto& worker : workers)
        worker.join();

    Tally all, notesAlone;
    int drumLoops = 0;
    juce::StringArray drumsGivenAKey;
    std::map<juce::String, Tally> byTexture, byMode;
    juce::StringArray misses, lineText;
    for (size_t i = 0; i < set.size(); ++i)
    {
        const auto& clip = set[i];
        if (! results[i].rendered)
        {
            std::cerr << "key-eval: fluidsynth failed or left silent " << clip.name() << "\n";
            return 1;
        }
        lineText.add (clip.name() + " | key " + keyName (results[i].key) + " | " + results[i].others);
        if (clip.key < 0)
        {
            ++drumLoops;
            if (results[i].key >= 0)
                drumsGivenAKey.add ("- " + clip.name() + ": " + keyName (results[i].key) + " (confidence "
                                    + juce::String (results[i].confidence, 3) + ")");
            continue;
        }
        const auto relation = relationOf (results[i].key, clip.key);
        all.add (relation);
        byTexture[clip.texture].add (relation);
        byMode[clip.key < 12 ? "major" : "minor"].add (relation);
        notesAlone.add (relationOf (pliven::estimateKey (clip.noteChroma().data()), clip.key));
        if (relation != Relation::exact)
            misses.add ("- " + clip.name() + ": " + keyName (results[i].key) + " (" + relationName (relation)
                        + ", confidence " + juce::String (results[i].confidence, 3) + ")");
    }

    std::cout << "## Sample key on the tonal set (" << all.clips << " tonal clips and " << drumLoops
              << " drum loops at " << rate << " Hz)\n";
    printTable ("All clips", { { "analysis", all }, { "key profiles on the notes played", notesAlone } });
    printTable ("By texture", byTexture);
    printTable ("By mode", byMode);
    std::cout << "\n### Misses\n\n" << (misses.isEmpty() ? juce::String ("none") : misses.joinIntoString ("\n")) << "\n";
    std::cout << "\n### Drum loops given a key: " << drumsGivenAKey.size() << " of " << drumLoops << "\n\n"
              << drumsGivenAKey.joinIntoString ("\n") << "\n";

    if (lines != juce::File() && ! lines.replaceWithText (lineText.joinIntoString ("\n") + "\n"))
    {
        std::cerr << "key-eval: cannot write " << lines.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
