// drum-eval: runs the engine's own guide following (hit detection and band decision, as a
// track guide in the effect build) over the generated drum set and scores it against the exact
// truth. Prints Markdown tables: precision, recall and F at ±25 and ±10 ms, median start error,
// band confusion, per kit, style and variant, and whether bands agree across sample rates, for the
// held-out kits and the tuning kits apart (KitSplit.h): a rule is judged by the held-out figures.
//
// usage: drum-eval [--kits DIR] [--scratch DIR] [--sense s] [--quick] [--every k] [--kit NAME] [--split held-out|tuning]
//                  [--variant NAME] [--write-audio] [--list-misses]
// --every k scores one clip in k (a quicker look while tuning); --kit NAME only the clips of that kit;
// --split NAME only the clips of that group of kits; --variant NAME only the clips of that mix (dry, band, low,
// room, fullmix);
// --quick scores 48 kHz alone; --list-misses names on stderr every missed hit (with how long after the
// latest found hit and before the next it began, when, and how far its own sound and the mix stood over the detector's
// floor) and every extra hit at 48 kHz, every hit found in the wrong band there,
// and every hit whose band moves with the rate;
// --write-audio keeps each 48 kHz clip as a WAV file with its truth (start, band, instrument, peak in dBFS) beside it.

#include "DetectorLevel.h"
#include "DrumSet.h"
#include "KitSplit.h"
#include "OnsetDetector.h"
#include "FollowTrack.h"
#include "Scoring.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

namespace
{
using namespace drumeval;

std::vector<Detected> runGuide (const Clip& clip, double rate, float sense)
{
    std::vector<Detected> found;
    for (const auto& hit : plivenhost::followTrack (clip.audio.getReadPointer (0), clip.audio.getReadPointer (1),
                                                    clip.audio.getNumSamples(), rate, sense))
        found.push_back ({ hit.start, hit.band });
    return found;
}

/** Found and true hits, by instrument, by how loud the one-shot was laid into the mix, by how far
    its own sound lifts the detector's envelopes over the floor and by whether the mix does. */
struct RecallGroups
{
    std::map<juce::String, std::pair<int, int>> byInstrument, byPeak, byFloor, byMix;

    void add (const RecallGroups& o)
    {
        const auto merge = [] (auto& mine, const auto& theirs)
        {
            for (const auto& [name, counts] : theirs)
            {
                mine[name].first += counts.first;
                mine[name].second += counts.second;
            }
        };
        merge (byInstrument, o.byInstrument);
        merge (byPeak, o.byPeak);
        merge (byFloor, o.byFloor);
        merge (byMix, o.byMix);
    }
};

/** Extra hits by what caused them (see causeOf), each by the band they were found in. */
using ExtrasByCause = std::map<juce::String, std::array<int, 4>>;

/** What one clip gave: its scores, the found band of each truth hit, its extra hits by cause and
    its --list-misses lines. */
struct ClipResult
{
    juce::String kit, style, variant;
    std::vector<TruthHit> truth;
    Tally tally;
    std::vector<int> bands;
    RecallGroups recall;
    ExtrasByCause extras;
    juce::String misses;
};

/** "kit|style|variant", as every line of --list-misses begins. */
juce::String clipName (const Clip& clip)
{
    return clip.kit + "|" + clip.style + "|" + clip.variant;
}

float peakDb (float peak)
{
    return juce::Decibels::gainToDecibels (peak, -120.0f);
}

juce::String peakBucket (float peak)
{
    const float db = peakDb (peak);
    return db < -40.0f ? "a: below -40 dBFS" : db < -30.0f ? "b: -40 to -30 dBFS" : db < -20.0f ? "c: -30 to -20 dBFS" : "d: -20 dBFS and above";
}

void printRecall (const char* title, const std::map<juce::String, std::pair<int, int>>& groups)
{
    std::printf ("\n### %s\n\n| group | found | truth | recall |\n|---|---|---|---|\n", title);
    for (const auto& [name, counts] : groups)
        std::printf ("| %s | %d | %d | %.3f |\n", name.toRawUTF8(), counts.first, counts.second,
                     Tally::ratio (counts.first, counts.second));
}

/** How far a hit's own sound lifts the detector's envelopes over its absolute floor, in dB. A hit
    whose own sound stays under it is found only when other sound (a bass, a reverb, another hit's
    tail) lifts them with it. */
float overFloorDb (float envelopePeak, float floor)
{
    return juce::Decibels::gainToDecibels (envelopePeak, -200.0f) - juce::Decibels::gainToDecibels (floor);
}

juce::String floorBucket (float envelopePeak, float floor)
{
    const float overDb = overFloorDb (envelopePeak, floor);
    return overDb <= 0.0f ? "a: its own sound under the floor" : overDb < 6.0f ? "b: up to 6 dB over the floor" : "c: 6 dB or more over the floor";
}

/** The first detection that began after `time`. */
std::vector<Detected>::const_iterator firstFoundAfter (const std::vector<Detected>& found, int64_t time)
{
    return std::upper_bound (found.begin(), found.end(), time, [] (int64_t t, const Detected& d) { return t < d.start; });
}

/** How long before `time` the latest detection began, in ms: a hit missed a few tens of ms after
    a found one fell in the detector's quiet time. "-" when nothing was found before it. */
juce::String msAfterLatestFound (const std::vector<Detected>& found, int64_t time, double rate)
{
    const auto after = firstFoundAfter (found, time);
    return after == found.begin() ? juce::String ("-")
                                  : juce::String ((double) (time - (after - 1)->start) * 1000.0 / rate, 1);
}

/** How long after `time` the next detection began, in ms: a soft hit just before a louder one is
    one onset with it. "-" when nothing was found after it. */
juce::String msBeforeNextFound (const std::vector<Detected>& found, int64_t time, double rate)
{
    const auto next = firstFoundAfter (found, time);
    return next == found.end() ? juce::String ("-") : juce::String ((double) (next->start - time) * 1000.0 / rate, 1);
}

/** Where a hit's mix stood to the detector (from its envelopes at every sample of the clip): how
    far they rose over the floor where a detection could still match the hit (from 25 ms before its
    start to 25 ms plus the look-back after it), and how far they rose after its start from where
    they stood just before it. A hit whose mix stays under the floor there cannot be found. */
struct MixAtHit
{
    float marginDb = 0.0f, riseDb = 0.0f; // over the floor; after the start

    MixAtHit (const std::vector<float>& envelopes, int64_t start, double rate, float floor)
    {
        const auto at = [&envelopes] (int64_t i) { return (size_t) std::clamp<int64_t> (i, 0, (int64_t) envelopes.size() - 1); };
        const auto peakOver = [&envelopes] (size_t from, size_t to)
        { return *std::max_element (envelopes.begin() + (std::ptrdiff_t) from, envelopes.begin() + (std::ptrdiff_t) to + 1); };
        const auto window = (int64_t) (0.025 * rate), lookBack = (int64_t) (0.008 * rate);
        marginDb = overFloorDb (peakOver (at (start - window), at (start + window + lookBack)), floor);
        riseDb = juce::Decibels::gainToDecibels (peakOver (at (start), at (start + window + lookBack)), -200.0f)
                 - juce::Decibels::gainToDecibels (envelopes[at (start - 1)], -200.0f);
    }

    juce::String bucket() const { return marginDb <= 0.0f ? "a: the mix under the floor" : "b: the mix over the floor"; }
};

/** What an extra hit at `start` lies on: the instruments of the band under the drums that start a
    note within ±25 ms of it ("bass+guitar" when several do), or "none". */
juce::String causeOf (const Clip& clip, int64_t start, double rate)
{
    const auto tolerance = (int64_t) (0.025 * rate);
    juce::StringArray names;
    for (const auto& note : clip.notes)
        if (std::abs (note.start - start) <= tolerance)
            names.addIfNotAlreadyThere (note.instrument);
    names.sort (false);
    return names.isEmpty() ? juce::String ("none") : names.joinIntoString ("+");
}

/** Scores one clip; bandsOut gets the found band of each truth hit (0 when missed), misses the
    lines --list-misses prints for it. */
Tally score (const Clip& clip, const std::vector<Detected>& found, double rate, float floor, std::vector<int>& bandsOut,
             RecallGroups& recall, ExtrasByCause& extras, bool listMisses, juce::String& misses)
{
    std::vector<int64_t> truth;
    for (const auto& t : clip.truth)
        truth.push_back (t.start);

    const auto mixEnvelopes = detectorEnvelopeTrack (clip.audio, rate);
    Tally tally;
    tally.truth = (int) truth.size();
    tally.found = (int) found.size();
    const auto matched25 = matchHits (truth, found, (int64_t) (0.025 * rate));
    const auto matched10 = matchHits (truth, found, (int64_t) (0.010 * rate));
    bandsOut.assign (truth.size(), 0);
    for (size_t t = 0; t < truth.size(); ++t)
    {
        const int band = clip.truth[t].band;
        tally.truthByBand[(size_t) band] += 1;
        auto& instrument = recall.byInstrument[clip.truth[t].instrument];
        auto& level = recall.byPeak[peakBucket (clip.truth[t].peak)];
        auto& overFloor = recall.byFloor[floorBucket (clip.truth[t].envelopePeak, floor)];
        const MixAtHit mix (mixEnvelopes, truth[t], rate, floor);
        auto& overFloorInTheMix = recall.byMix[mix.bucket()];
        const bool mixOverFloor = mix.marginDb > 0.0f;
        tally.truthOverFloor += mixOverFloor ? 1 : 0;
        instrument.second += 1;
        level.second += 1;
        overFloor.second += 1;
        overFloorInTheMix.second += 1;
        if (matched10[t] >= 0)
            tally.hits10 += 1;
        if (matched25[t] < 0)
        {
            if (listMisses)
                misses << "MISS " << clipName (clip) << "|" << clip.truth[t].instrument << "|peak "
                       << juce::String (juce::roundToInt (peakDb (clip.truth[t].peak))) << " dBFS|"
                       << msAfterLatestFound (found, truth[t], rate) << " ms after a found hit|"
                       << msBeforeNextFound (found, truth[t], rate) << " ms before the next|at "
                       << juce::String ((double) truth[t] / rate, 4) << " s|own sound "
                       << juce::String (overFloorDb (clip.truth[t].envelopePeak, floor), 1) << " dB over the floor|"
                       << juce::String (mix.marginDb, 1) << " dB over it in the mix, rising " << juce::String (mix.riseDb, 1) << " dB\n";
            continue;
        }
        const auto& d = found[(size_t) matched25[t]];
        tally.hits25 += 1;
        tally.hitsOverFloor += mixOverFloor ? 1 : 0;
        tally.hitsByBand[(size_t) band] += 1;
        instrument.first += 1;
        level.first += 1;
        overFloor.first += 1;
        overFloorInTheMix.first += 1;
        tally.errorsMs.push_back (std::abs ((double) (d.start - truth[t])) * 1000.0 / rate);
        tally.bands[(size_t) band][(size_t) std::clamp (d.band, 0, 3)] += 1;
        bandsOut[t] = std::clamp (d.band, 0, 3);
        if (listMisses && d.band != band)
            misses << "WRONG " << clipName (clip) << "|" << clip.truth[t].instrument << "|at "
                   << juce::String ((double) truth[t] / rate, 4) << " s|band " << d.band << "\n";
    }
    // A detection no truth hit took is an extra hit: where a band plays under the drums, count it
    // by the note starting with it, and for --list-misses name the truth hit just before it.
    std::vector<bool> taken (found.size(), false);
    for (int m : matched25)
        if (m >= 0)
            taken[(size_t) m] = true;
    for (size_t d = 0; d < found.size(); ++d)
    {
        if (taken[d])
            continue;
        const auto cause = causeOf (clip, found[d].start, rate);
        if (! clip.notes.empty())
            extras[cause][(size_t) std::clamp (found[d].band, 0, 3)] += 1;
        if (listMisses)
        {
            const auto after = std::upper_bound (truth.begin(), truth.end(), found[d].start);
            const auto before = after == truth.begin() ? truth.end() : after - 1;
            misses << "EXTRA " << clipName (clip) << "|"
                   << (before == truth.end() ? juce::String ("-") : clip.truth[(size_t) (before - truth.begin())].instrument) << "|"
                   << juce::String (before == truth.end() ? 0.0 : (double) (found[d].start - *before) * 1000.0 / rate, 1)
                   << " ms after it|band " << found[d].band << "|at " << juce::String ((double) found[d].start / rate, 4)
                   << " s|note start " << cause << "\n";
        }
    }
    return tally;
}

/** Keeps a clip as a WAV file with its truth (start, band, instrument, peak in dBFS) beside it. */
void writeClip (const Clip& clip, double rate, const juce::File& folder)
{
    const auto file = folder.getChildFile (clipName (clip).replaceCharacters (" |/", "_--") + ".wav");
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (clip.audio, 0, clip.audio.getNumSamples());
    }
    juce::String truthText;
    for (const auto& t : clip.truth)
        truthText << juce::String (t.start) << " " << t.band << " " << t.instrument << " " << juce::String (peakDb (t.peak), 1) << "\n";
    file.withFileExtension ("truth").replaceWithText (truthText);
}

void printRow (const juce::String& name, const Tally& t)
{
    std::printf ("| %-22s | %5d | %5d | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %5.2f | %.3f |\n", name.toRawUTF8(),
                 t.truth, t.found, t.precision (t.hits25), t.recall (t.hits25), t.f (t.hits25), t.recallOverFloor(),
                 t.precision (t.hits10), t.recall (t.hits10), t.f (t.hits10), t.medianErrorMs(), t.bandAccuracy());
}

void printTable (const juce::String& title, const std::map<juce::String, Tally>& groups)
{
    std::printf ("\n### %s\n\n", title.toRawUTF8());
    std::printf ("| group | truth | found | P25 | R25 | F25 | R25 over floor | P10 | R10 | F10 | med ms | band acc |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& [name, t] : groups)
        printRow (name, t);
}

/** The scores of one group of kits (held out or tuning) at one rate. */
struct Report
{
    std::map<juce::String, Tally> byKit, byStyle, byVariant;
    RecallGroups recall;
    ExtrasByCause extras;
    Tally total;

    void add (const ClipResult& r)
    {
        byKit[r.kit].add (r.tally);
        byStyle[r.style].add (r.tally);
        byVariant[r.variant].add (r.tally);
        total.add (r.tally);
        recall.add (r.recall);
        for (const auto& [cause, byBand] : r.extras)
            for (size_t b = 0; b < byBand.size(); ++b)
                extras[cause][b] += byBand[b];
    }
};

/** Every table of a group of kits at 48 kHz. */
void printReport (const juce::String& split, const Report& report)
{
    std::printf ("\n## %s kits\n", split.toRawUTF8());
    const auto title = [&split] (const char* what) { return juce::String (what) + " (" + split + " kits, 48 kHz)"; };
    printTable (title ("All clips"), { { split, report.total } });
    printTable (title ("By kit"), report.byKit);
    printTable (title ("By style"), report.byStyle);
    printTable (title ("By variant"), report.byVariant);
    const auto recallTitle = [&split] (const char* what) { return juce::String (what) + " (" + split + " kits, 48 kHz, ±25 ms)"; };
    printRecall (recallTitle ("Recall by instrument").toRawUTF8(), report.recall.byInstrument);
    printRecall (recallTitle ("Recall by the one-shot's peak in the mix").toRawUTF8(), report.recall.byPeak);
    printRecall (recallTitle ("Recall by how far the one-shot alone lifts the detector's envelopes over its floor "
                              "(as laid, band-limited in the lo-fi styles, before reverb and noise)").toRawUTF8(), report.recall.byFloor);
    printRecall (recallTitle ("Recall by whether the mix lifts the detector's envelopes over its floor where a detection could "
                              "match the hit (no detection without)").toRawUTF8(), report.recall.byMix);
    if (! report.extras.empty())
    {
        std::printf ("\n### Extra hits in the full mix by the band's note starting within ±25 ms (%s kits, 48 kHz; "
                     "columns the band found)\n\n| note start | low | mid | high | all |\n|---|---|---|---|---|\n", split.toRawUTF8());
        for (const auto& [cause, byBand] : report.extras)
            std::printf ("| %s | %d | %d | %d | %d |\n", cause.toRawUTF8(), byBand[1], byBand[2], byBand[3],
                         byBand[0] + byBand[1] + byBand[2] + byBand[3]);
    }
    std::printf ("\n### Band confusion (%s kits, 48 kHz, matched hits; rows truth, columns found)\n\n"
                 "| truth \\ found | none | low | mid | high |\n|---|---|---|---|---|\n", split.toRawUTF8());
    const char* names[] { "", "low", "mid", "high" };
    for (int a = 1; a < 4; ++a)
        std::printf ("| %s | %d | %d | %d | %d |\n", names[a], report.total.bands[(size_t) a][0], report.total.bands[(size_t) a][1],
                     report.total.bands[(size_t) a][2], report.total.bands[(size_t) a][3]);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    const auto option = [&args] (const char* name, const juce::String& fallback) {
        const int at = args.indexOf (name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };

    const juce::File kits (option ("--kits", "/usr/share/hydrogen/data/drumkits"));
    const juce::File scratch = juce::File::getCurrentWorkingDirectory().getChildFile (option ("--scratch", "drum-eval"));
    const float sense = option ("--sense", "0.6").getFloatValue();
    const float floor = pliven::OnsetDetector::absoluteFloor (1.0f - std::clamp (sense, 0.0f, 1.0f));
    const bool writeAudio = args.contains ("--write-audio");
    const bool listMisses = args.contains ("--list-misses");
    const int every = std::max (1, option ("--every", "1").getIntValue());
    const juce::String onlyKit = option ("--kit", {});
    const juce::String onlySplit = option ("--split", {});
    const juce::String onlyVariant = option ("--variant", {});

    DrumSet set;
    if (! kits.isDirectory() || ! set.load (kits, scratch))
    {
        std::cerr << "drum-eval: needs the Debian packages hydrogen-drumkits, fluidsynth and fluid-soundfont-gm\n"
                     "(tools/eval/run-drum-eval.sh installs them)\n";
        return 2;
    }

    set.prepare();
    std::vector<double> rates { 48000.0 };
    if (! args.contains ("--quick"))
        rates.insert (rates.end(), { 44100.0, 96000.0 });
    std::map<double, std::vector<ClipResult>> resultsByRate;

    std::printf ("## Guide hits on recorded drums (sensitivity %.2f)\n", sense);
    std::map<juce::String, juce::StringArray> kitsBySplit;
    for (int c = 0; c < set.clipCount(); ++c)
        kitsBySplit[splitOf (set.kitOf (c))].addIfNotAlreadyThere (set.kitOf (c));
    for (const auto& [split, names] : kitsBySplit)
        std::printf ("\n%s kits: %s\n", split.toRawUTF8(), names.joinIntoString (", ").toRawUTF8());
    std::map<juce::String, Tally> overall;
    for (double rate : rates)
    {
        // The clips are made and scored on three threads, each result in its place.
        auto& results = resultsByRate[rate];
        results.resize ((size_t) set.clipCount());
        std::atomic<int> next { 0 };
        const auto work = [&]
        {
            for (int c = every * next++; c < set.clipCount(); c = every * next++)
            {
                if ((onlyKit.isNotEmpty() && set.kitOf (c) != onlyKit) || (onlySplit.isNotEmpty() && splitOf (set.kitOf (c)) != onlySplit)
                    || (onlyVariant.isNotEmpty() && set.variantOf (c) != onlyVariant))
                    continue;
                const auto clip = set.buildClip (c, rate);
                auto& r = results[(size_t) c];
                r.kit = clip.kit;
                r.style = clip.style;
                r.variant = clip.variant;
                r.truth = clip.truth;
                r.tally = score (clip, runGuide (clip, rate, sense), rate, floor, r.bands, r.recall, r.extras, listMisses && rate == 48000.0,
                                r.misses);
                if (writeAudio && rate == 48000.0)
                    writeClip (clip, rate, scratch);
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back (work);
        for (auto& t : threads)
            t.join();

        std::map<juce::String, Report> bySplit;
        for (const auto& r : results)
        {
            if (r.kit.isEmpty())
                continue; // not scored

            bySplit[splitOf (r.kit)].add (r);
            std::fputs (r.misses.toRawUTF8(), stderr);
        }
        for (const auto& [split, report] : bySplit)
        {
            overall[split + " " + juce::String ((int) rate) + " Hz"] = report.total;
            if (rate == 48000.0)
                printReport (split, report);
        }
    }
    printTable ("All clips by kits and sample rate", overall);
    if (! set.leftOut().isEmpty())
    {
        std::printf ("\n### Instruments left out of the set (a one-shot strikes twice: no single start)\n\n");
        for (const auto& instrument : set.leftOut())
            std::printf ("- %s\n", instrument.toRawUTF8());
    }

    // The same hits at every rate: do they get the same band?
    std::map<juce::String, std::pair<int, int>> sameBySplit; // same, compared
    const auto& reference = resultsByRate[48000.0];
    for (size_t c = 0; c < reference.size(); ++c)
        for (size_t t = 0; t < reference[c].bands.size(); ++t)
        {
            bool allFound = true, allSame = true;
            for (double rate : rates)
            {
                const auto& bands = resultsByRate[rate][c].bands;
                if (bands.size() != reference[c].bands.size() || bands[t] == 0)
                {
                    allFound = false;
                    break;
                }
                allSame = allSame && bands[t] == reference[c].bands[t];
            }
            if (! allFound)
                continue;
            auto& [same, compared] = sameBySplit[splitOf (reference[c].kit)];
            ++compared;
            same += allSame ? 1 : 0;
            if (! allSame && listMisses)
            {
                juce::String bands;
                for (double rate : rates)
                    bands << " " << resultsByRate[rate][c].bands[t];
                const auto& hit = reference[c].truth[t];
                std::fprintf (stderr, "BAND %s|%s|%s|%s|at %.4f s|truth %d|bands at 48, 44.1, 96 kHz%s\n", reference[c].kit.toRawUTF8(),
                              reference[c].style.toRawUTF8(), reference[c].variant.toRawUTF8(), hit.instrument.toRawUTF8(),
                              (double) hit.start / 48000.0, hit.band, bands.toRawUTF8());
            }
        }
    for (const auto& [split, counts] : sameBySplit)
        std::printf ("\nBands identical at 44.1, 48 and 96 kHz (%s kits): %d of %d hits found at all three (%.3f)\n",
                     split.toRawUTF8(), counts.first, counts.second, Tally::ratio (counts.first, counts.second));
    return 0;
}
