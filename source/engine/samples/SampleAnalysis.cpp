#include "SampleAnalysis.h"

#include "KeyDetection.h"
#include "OnsetDetector.h"
#include "PitchTrack.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <numeric>

namespace pliven
{
namespace
{
constexpr double barCandidates[] = { 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0 };

/** The bar candidate whose tempo at duration d lies closest (in octaves) to tempo; the first
    one on ties. */
double closestBars (double d, double tempo, double& error)
{
    double best = barCandidates[0];
    error = 1.0e300;
    for (double c : barCandidates)
    {
        const double e = std::abs (std::log2 (c * 240.0 / d / tempo));
        if (e < error)
        {
            error = e;
            best = c;
        }
    }
    return best;
}

void findOnsets (SampleData& s, const std::vector<float>& mono)
{
    const int n = (int) mono.size();
    std::vector<float> env ((size_t) n);
    OnsetDetector detector;
    detector.prepare (s.rate);
    const auto keep = [&s] (int64_t onset, float strength)
    {
        const int32_t at = (int32_t) std::max<int64_t> (0, onset);
        // The detector's refractory time keeps starts rising; this only guards the invariant.
        if (s.onsets.empty() || at > s.onsets.back())
        {
            s.onsets.push_back (at);
            s.onsetStrengths.push_back (strength);
        }
    };

    int64_t onset = 0;
    float strength = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        if (detector.process (mono[(size_t) i], i, 0.6f, onset, strength))
            keep (onset, strength);
        env[(size_t) i] = detector.envelope;
    }
    // A hit is reported once it has peaked, so one that starts near the end is still pending.
    if (detector.finish (onset, strength))
        keep (onset, strength);

    // Each hit sounds until its envelope has fallen below a fifth of its peak (at least 30 ms
    // after the start), or until the next hit.
    const double minLength = 0.03 * s.rate;
    s.onsetEnds.reserve (s.onsets.size());
    for (size_t k = 0; k < s.onsets.size(); ++k)
    {
        const int32_t start = s.onsets[k];
        const int32_t limit = k + 1 < s.onsets.size() ? s.onsets[k + 1] : (int32_t) n;
        int32_t end = limit;
        float runningMax = 0.0f;
        for (int32_t o = start; o < limit; ++o)
        {
            runningMax = std::max (runningMax, env[(size_t) o]);
            if ((double) o > (double) start + minLength && env[(size_t) o] < 0.2f * runningMax)
            {
                end = o;
                break;
            }
        }
        s.onsetEnds.push_back (end);
    }
}

void findVoicingAndRoot (SampleData& s, const std::vector<float>& mono)
{
    const int64_t n = (int64_t) mono.size();
    const int64_t hop = std::max (1, s.pitchHop);
    const float loudFloor = 0.05f * std::max (s.peak, 0.000001f);
    const float collectFloor = 0.2f * s.peak;

    int loud = 0, voiced = 0;
    std::vector<float> collected;
    for (size_t j = 0; j < s.pitchTrack.size(); ++j)
    {
        const int64_t from = (int64_t) j * hop;
        const int64_t to = std::min (from + hop, n);
        float level = 0.0f;
        for (int64_t i = from; i < to; ++i)
            level = std::max (level, std::abs (mono[(size_t) i]));
        if (level < loudFloor)
            continue;
        ++loud;
        if (s.pitchTrack[j] >= 0.0f)
        {
            ++voiced;
            if (level > collectFloor)
                collected.push_back (s.pitchTrack[j]);
        }
    }
    s.voicedRatio = loud > 0 ? (float) voiced / (float) loud : 0.0f;
    if (collected.size() >= 4 && s.voicedRatio > 0.25f)
    {
        const auto mid = collected.begin() + (std::ptrdiff_t) (collected.size() / 2);
        std::nth_element (collected.begin(), mid, collected.end());
        s.rootPitch = *mid;
    }
}

/** A single struck sound, however long it rings: its onsets are one hit (a flam or a double
    within 60 ms counts as one), and after that hit its level only decays. The level is the RMS of
    20 ms blocks; a block more than twice as loud as any block of the second before it (leaving
    out the last 100 ms, so a beating or shimmering tail may rise back towards where it just
    was) is something new: another note, a swell, a second hit the detector missed. Blocks more
    than 40 dB below the loudest are the tail's noise and are not judged. A sound that holds its
    level (a drone, a sustained pad, a test tone) is not struck: over its last quarter it must
    have fallen to half the level of its loudest block. */
bool isOneDecayingHit (const SampleData& s, const std::vector<float>& mono)
{
    if (s.onsets.empty() || s.onsets.back() - s.onsets.front() > 0.06 * s.rate)
        return false;

    const auto block = (size_t) std::max (1.0, 0.02 * s.rate);
    std::vector<double> levels;
    for (size_t from = 0; from < mono.size(); from += block)
    {
        const size_t to = std::min (mono.size(), from + block);
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) mono[i] * mono[i];
        levels.push_back (std::sqrt (sum / (double) (to - from)));
    }
    const double loudest = *std::max_element (levels.begin(), levels.end());
    const double judged = 0.01 * loudest;

    // Judged from the hit on: the blocks before it are silence or the room.
    constexpr size_t recent = 5, second = 50; // 100 ms and 1 s of blocks
    const size_t hit = (size_t) s.onsets.front() / block;
    for (size_t b = hit + recent + 1; b < levels.size(); ++b)
    {
        if (levels[b] <= judged)
            continue;
        const size_t from = std::max (hit, b > second ? b - second : 0);
        const double before = *std::max_element (levels.begin() + (std::ptrdiff_t) from,
                                                  levels.begin() + (std::ptrdiff_t) (b - recent));
        if (levels[b] > 2.0 * before)
            return false;
    }

    const size_t lastQuarter = hit + (levels.size() - hit) * 3 / 4;
    const double endLevel = std::accumulate (levels.begin() + (std::ptrdiff_t) lastQuarter, levels.end(), 0.0)
                            / (double) std::max<size_t> (1, levels.size() - lastQuarter);
    return endLevel < 0.5 * loudest;
}

void findBars (SampleData& s, double hostBpm, double d)
{
    const int n = (int) s.onsets.size();
    const double nameTempo = tempoFromName (s);

    if (nameTempo > 0.0)
    {
        double error = 0.0;
        const double c = closestBars (d, nameTempo, error);
        if (error < 0.06)
            s.bars = c;
    }

    bool searching = s.bars <= 0.0;
    if (searching && hostBpm > 0.0)
    {
        double error = 0.0;
        const double c = closestBars (d, hostBpm, error);
        if (error < 0.085)
        {
            if (n > 2 || nameTempo > 0.0)
                s.bars = c;
            searching = false;
        }
    }

    if (searching && n >= 6)
    {
        double bestShare = 0.0, bestError = 1.0e9;
        for (double c : barCandidates)
        {
            const double tempo = c * 240.0 / d;
            if (tempo < 70.0 || tempo > 180.0)
                continue;
            const double sixteenth = d * s.rate / (16.0 * c);
            int fitting = 0;
            for (int32_t onset : s.onsets)
            {
                const double x = onset / sixteenth;
                if (std::abs (x - std::round (x)) < 0.13)
                    ++fitting;
            }
            const double share = (double) fitting / n;
            const double error = hostBpm > 0.0 ? std::abs (std::log2 (tempo / hostBpm)) : 0.0;
            if (share >= 0.8 && (share > bestShare + 0.05 || (share > bestShare - 0.05 && bestError > error)))
            {
                s.bars = c;
                bestShare = share;
                bestError = error;
            }
        }
    }

    if (s.bars > 0.0)
        s.bpm = s.bars * 240.0 / d;
}
} // namespace

void computePeakAndOverview (SampleData& s)
{
    const int64_t n = std::min<int64_t> ({ (int64_t) s.frames, (int64_t) s.left.size(), (int64_t) s.right.size() });
    float peak = 0.0f;
    for (int64_t i = 0; i < n; ++i)
        peak = std::max ({ peak, std::abs (s.left[(size_t) i]), std::abs (s.right[(size_t) i]) });
    s.peak = peak;

    s.overviewMin.assign (overviewPoints, 0.0f);
    s.overviewMax.assign (overviewPoints, 0.0f);
    for (int64_t bin = 0; bin < overviewPoints; ++bin)
    {
        const int64_t first = bin * n / overviewPoints;
        const int64_t last = std::min (n, std::max (first + 1, (bin + 1) * n / overviewPoints));
        float lo = 0.0f, hi = 0.0f;
        for (int64_t i = first; i < last; ++i)
        {
            const float m = (s.left[(size_t) i] + s.right[(size_t) i]) * 0.5f;
            lo = std::min (lo, m);
            hi = std::max (hi, m);
        }
        s.overviewMin[(size_t) bin] = lo;
        s.overviewMax[(size_t) bin] = hi;
    }
}

void analyseSample (SampleData& s, double hostBpm)
{
    const int n = std::max (0, std::min ({ s.frames, (int32_t) s.left.size(), (int32_t) s.right.size() }));
    const double r = s.rate;

    std::vector<float> mono ((size_t) n);
    for (int i = 0; i < n; ++i)
        mono[(size_t) i] = (s.left[(size_t) i] + s.right[(size_t) i]) * 0.5f;
    computePeakAndOverview (s);

    const double d = r > 0.0 ? n / r : 0.0;

    // The pitch track with its marks and the key need only the mono mix, as the onsets do, so
    // they are found on a thread of their own while the onsets are found here: a drop's bank
    // waits for both. Each side writes fields the other does not touch.
    float confidence = 0.0f;
    auto pitchAndKey = std::async (std::launch::async | std::launch::deferred, [&s, &mono, &confidence, r]
    {
        int hop = 240;
        trackPitch (mono, r, hop, s.pitchTrack);
        s.pitchHop = hop;
        findPitchMarks (mono, r, s.pitchTrack, s.pitchHop, s.pitchMarks, s.markVoiced);
        s.key = detectKey (mono, r, confidence);
    });

    s.onsets.clear();
    s.onsetStrengths.clear();
    s.onsetEnds.clear();
    findOnsets (s, mono);
    pitchAndKey.get();

    s.rootPitch = -1.0f;
    findVoicingAndRoot (s, mono);

    s.keyConfidence = confidence;
    if (confidence < 0.6f)
        s.key = -1;

    const int onsetCount = (int) s.onsets.size();
    s.oneShot = d < 0.6 || (d < 1.6 && onsetCount <= 2) || (d <= 30.0 && isOneDecayingHit (s, mono));
    s.tonal = s.voicedRatio >= 0.5f;
    s.beatLoop = ! s.oneShot && onsetCount >= 4 && onsetCount / d >= 1.5 && s.voicedRatio < 0.5f;
    s.bars = 0.0;
    s.bpm = 0.0;

    if (! s.oneShot && d > 0.4)
        findBars (s, hostBpm, d);

    s.defaultPlay = s.oneShot ? 3 : 1;
    s.defaultWarp = s.oneShot ? 1 : (s.beatLoop ? 2 : (s.tonal ? 3 : 4));
}

double tempoFromName (const SampleData& sample)
{
    const juce::String text = sample.name.toLowerCase();
    const int length = text.length();
    auto isDigit = [&] (int i) { return i >= 0 && i < length && juce::CharacterFunctions::isDigit (text[i]); };
    auto isLetterOrDigit = [&] (int i)
    { return i >= 0 && i < length && juce::CharacterFunctions::isLetterOrDigit (text[i]); };

    double candidate = 0.0;
    for (int i = 0; i < length;)
    {
        if (! isDigit (i))
        {
            ++i;
            continue;
        }
        int end = i;
        while (isDigit (end))
            ++end;
        const int runLength = end - i;
        if (runLength == 2 || runLength == 3)
        {
            const int value = text.substring (i, end).getIntValue();
            if (value >= 60 && value <= 200)
            {
                const bool bpmAfter = text.substring (end).trimStart().startsWith ("bpm");
                const bool bpmBefore = text.substring (0, i).trimEnd().endsWith ("bpm");
                if (bpmAfter || bpmBefore)
                    return value;
                if (candidate <= 0.0 && ! isLetterOrDigit (i - 1) && ! isLetterOrDigit (end)
                    && value >= 70 && value <= 190)
                    candidate = value;
            }
        }
        i = end;
    }
    return candidate;
}

float regionPitch (const SampleData& sample, int startFrame, int endFrame)
{
    const auto& track = sample.pitchTrack;
    const int hop = sample.pitchHop;
    if (track.empty() || startFrame >= endFrame || hop <= 0)
        return -1.0f;

    const int64_t trackLength = (int64_t) track.size();
    const int64_t a = std::max<int64_t> (0, startFrame / hop);
    const int64_t b = std::min<int64_t> ((int64_t) (endFrame / hop) + 1, trackLength);
    if (a >= b)
        return -1.0f;
    const int64_t n = b - a;
    const int64_t step = n / 256 + 1;

    float collected[256];
    int count = 0;
    for (int64_t i = a; i < b && count < 256; i += step)
        if (track[(size_t) i] >= 0.0f)
            collected[count++] = track[(size_t) i];

    if (count < 2 || 3 * (int64_t) count < n / step)
        return -1.0f;
    std::nth_element (collected, collected + count / 2, collected + count);
    return collected[count / 2];
}
} // namespace pliven
