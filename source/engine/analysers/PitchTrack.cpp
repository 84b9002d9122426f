/*
 * Estimates a pitch contour from a mono signal and then places pitch marks, one per period, along
 * it. trackPitch low-passes and decimates the input to about 12 kHz. For each frame it collects up
 * to five period candidates from a cumulative mean normalised difference, then picks one candidate
 * or "unvoiced" per frame with a minimum-cost path search. The result is written as MIDI note
 * numbers, with -1 meaning unvoiced. findPitchMarks takes that track and its hop, and walks period
 * by period through each voiced run of a zero-phase filtered copy of the signal. It fills the
 * remaining gaps with evenly spaced unvoiced marks.
 */
#include "PitchTrack.h"
#include "AnalyserDsp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pliven
{
namespace
{
    using analyserDsp::Biquad;
    using analyserDsp::saneSample;
    using analyserDsp::squaredDifference;

    constexpr double pi = 3.141592653589793;

    inline bool saneRate (double rate) { return rate >= 1.0 && rate <= 1.0e7; }

    // One dip of the difference function: lag is a fractional lag in decimated samples, value is
    // the normalised difference at that dip.
    struct Candidate
    {
        float lag = 0.0f, value = 0.0f;
    };

    constexpr int maxCandidates = 5;

    // Rounds toward negative infinity, unlike built-in division: floorDivide(-7, 2) gives -4 where
    // -7 / 2 gives -3, so positions before zero map to the correct coarse index or track entry.
    inline int64_t floorDivide (int64_t a, int64_t b)
    {
        const int64_t q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }
} // namespace

// Fills track with one entry per hop samples of the input and reports that hop in input samples; a
// rate outside 1 Hz to 10 MHz is treated as 48 kHz.
void trackPitch (const std::vector<float>& mono, double rate, int& hop, std::vector<float>& track)
{
    track.clear();
    if (! saneRate (rate))
        rate = 48000.0;

    // Low-pass (two identical biquads) and keep every D-th output: about 12 kHz.
    const int D = (int) std::max (1L, std::lround (rate / 12000.0));
    const double a = rate / D;
    // At 48 kHz, D is 4, a is 12000 and the cutoff is min(5040, 21600) = 5040 Hz, below the
    // decimated Nyquist of 6000 Hz.
    const double cutoff = std::min (0.42 * a, 0.45 * rate);
    Biquad first = Biquad::lowPass (cutoff, rate), second = Biquad::lowPass (cutoff, rate);
    std::vector<float> x;
    x.reserve (mono.size() / (size_t) D + 1);
    for (size_t i = 0; i < mono.size(); ++i)
    {
        const float stage = (float) first.process (saneSample (mono[i]));
        const double y = second.process (stage);
        // Both filters see every input sample so their state stays continuous; only the decimation
        // picks every D-th output.
        if (i % (size_t) D == 0)
            x.push_back ((float) y);
    }

    // At 48 kHz: h = 60 decimated samples (5 ms), hop = 240 input samples, w = 300 (25 ms), L =
    // min(420, 240) = 240 (lowest pitch 50 Hz), l0 = max(2, 10) = 10 (about 1100 Hz highest).
    const int h = (int) std::max (1L, std::lround (0.005 * a));
    hop = D * h;
    const int w = (int) std::lround (0.025 * a);
    const int L = (int) std::min (420.0, std::trunc (a / 50.0));
    const int l0 = (int) std::max (2.0, std::trunc (a / 1100.0));
    const int64_t E = (int64_t) x.size();
    const int64_t F = E / h;
    // The track is sized and set to unvoiced before the length check, so a signal that is too
    // short still yields F + 1 unvoiced entries.
    track.assign ((size_t) F + 1, -1.0f);

    if (E < (int64_t) w + L || L < l0 + 2 || w < 1)
        return;

    const int span = w + L;
    const size_t frames = (size_t) F + 1;
    std::vector<float> buffer ((size_t) span), c ((size_t) L + 2);
    std::vector<float> rms (frames);
    std::vector<Candidate> candidates (frames * maxCandidates);
    std::vector<uint8_t> candidateCount (frames, 0);

    // A candidate's own cost in the path search: its value plus a slight preference for short lags.
    const auto heldCost = [l0] (const Candidate& candidate)
    { return (float) (0.015 * std::log2 (candidate.lag / l0)) + candidate.value; };

    float loudest = 0.0f;
    for (size_t k = 0; k < frames; ++k)
    {
        // Each frame is centred on k * h, and samples outside the signal read as zero.
        const int64_t start = (int64_t) k * h - span / 2;
        for (int i = 0; i < span; ++i)
        {
            const int64_t index = start + i;
            buffer[(size_t) i] = (index >= 0 && index < E) ? x[(size_t) index] : 0.0f;
        }

        double squares = 0.0;
        for (int i = 0; i < w; ++i)
            squares += (double) buffer[(size_t) i] * buffer[(size_t) i];
        rms[k] = (float) std::sqrt (squares / w);
        loudest = std::max (loudest, rms[k]);

        // Cumulative mean normalised difference over centred stretches.
        c[0] = 1.0f;
        c[(size_t) L + 1] = 1.0f;
        double runningSum = 0.0;
        for (int tau = 1; tau <= L; ++tau)
        {
            // Offsetting by (L - tau) / 2 centres the two compared stretches within the buffer,
            // and keeps o + tau + w within span for every tau.
            const int o = (L - tau) / 2;
            const double d = squaredDifference (buffer.data() + o, buffer.data() + o + tau, w);
            runningSum += d;
            // Dividing by the mean of the differences so far makes a value near 0 mean strong
            // periodicity; silence, with a zero running sum, gets 1.
            c[(size_t) tau] = runningSum > 0.0 ? (float) (tau * d / runningSum) : 1.0f;
        }

        // Every clear dip is a candidate; the five cheapest for the path search are kept.
        Candidate* held = candidates.data() + k * maxCandidates;
        int count = 0;
        for (int tau = l0 + 1; tau <= L - 1; ++tau)
        {
            const float here = c[(size_t) tau], below = c[(size_t) tau - 1], above = c[(size_t) tau + 1];
            // A dip must be below 0.6 and strictly below its left neighbour; a tie on the right
            // still counts, so the first of two equal values is taken.
            if (! (here < 0.6f && here < below && here <= above))
                continue;
            const double denominator = (double) below + above - 2.0 * here;
            // Parabolic vertex through the three points; with here below both neighbours, |delta|
            // never exceeds 0.5.
            const double delta = std::abs (denominator) > 1.0e-9 ? 0.5 * (below - above) / denominator : 0.0;
            const Candidate candidate { (float) (tau + delta), here };
            if (count < maxCandidates)
            {
                held[count++] = candidate;
            }
            else
            {
                // The held candidate that the path search would like least gives way. Ranking by
                // the value alone would let the dips at multiples of a clean tone's period,
                // whose values are as small as its own, push the period itself out.
                int worst = 0;
                for (int i = 1; i < maxCandidates; ++i)
                    if (heldCost (held[i]) > heldCost (held[worst]))
                        worst = i;
                if (heldCost (candidate) < heldCost (held[worst]))
                    held[worst] = candidate;
            }
        }
        candidateCount[k] = (uint8_t) count;
    }

    // Best path over all frames: state 0 unvoiced, states 1..5 the frame's candidates.
    const float quietLevel = std::max (0.012f * loudest, 0.0001f);
    constexpr int states = maxCandidates + 1;
    std::vector<float> cost (frames * states, 0.0f);
    std::vector<uint8_t> previous (frames * states, 0);

    const auto localCost = [&] (size_t k, int s)
    {
        const bool quiet = rms[k] < quietLevel;
        // In a loud frame, unvoiced costs 0.22. A candidate with value 0.1 at lag 2 * l0 costs
        // 0.015 + 0.1 = 0.115 and wins; a quiet frame adds 1.0 to every candidate.
        if (s == 0)
            return quiet ? 0.0f : 0.22f;
        const Candidate& candidate = candidates[k * maxCandidates + (size_t) (s - 1)];
        return (float) (0.015 * std::log2 (candidate.lag / l0)) + candidate.value + (quiet ? 1.0f : 0.0f);
    };
    const auto transition = [&] (size_t k, int from, int to)
    {
        if (from == 0 && to == 0)
            return 0.0f;
        if (from == 0 || to == 0)
            return 0.14f;
        const float previousLag = candidates[(k - 1) * maxCandidates + (size_t) (from - 1)].lag;
        const float lag = candidates[k * maxCandidates + (size_t) (to - 1)].lag;
        // Lag jumps cost by their size in octaves: an octave jump costs 1.2, and the cap of 1.5 is
        // reached at 1.25 octaves. Switching voicing costs a flat 0.14.
        return std::min (1.5f, 1.2f * std::abs (std::log2 (previousLag / lag)));
    };

    // Frame 0 has no predecessor, so its cost is only its local cost; states above a frame's
    // candidate count are never written or read.
    for (int s = 0; s <= candidateCount[0]; ++s)
        cost[(size_t) s] = localCost (0, s);
    for (size_t k = 1; k < frames; ++k)
    {
        for (int s = 0; s <= candidateCount[k]; ++s)
        {
            float best = 0.0f;
            int bestPrevious = -1;
            for (int p = 0; p <= candidateCount[k - 1]; ++p)
            {
                const float total = cost[(k - 1) * states + (size_t) p] + transition (k, p, s);
                if (bestPrevious < 0 || total < best)
                {
                    best = total;
                    bestPrevious = p;
                }
            }
            cost[k * states + (size_t) s] = localCost (k, s) + best;
            previous[k * states + (size_t) s] = (uint8_t) bestPrevious;
        }
    }

    int state = 0;
    // Ties keep the lower state, so the unvoiced state wins an exact tie.
    for (int s = 1; s <= candidateCount[frames - 1]; ++s)
        if (cost[(frames - 1) * states + (size_t) s] < cost[(frames - 1) * states + (size_t) state])
            state = s;
    for (size_t k = frames; k-- > 0;)
    {
        if (state > 0)
        {
            const float lag = candidates[k * maxCandidates + (size_t) (state - 1)].lag;
            // a / lag is the frequency in Hz, converted to a MIDI note number: at a = 12000, a lag
            // of 27.27 gives 440 Hz and 69.
            track[k] = (float) (69.0 + 12.0 * std::log2 (a / lag / 440.0));
        }
        state = previous[k * states + (size_t) state];
    }

    // Voiced runs shorter than five entries are glitches.
    for (size_t k = 0; k < frames;)
    {
        if (track[k] < 0.0f)
        {
            ++k;
            continue;
        }
        // [k, end) is a maximal voiced run.
        size_t end = k;
        while (end < frames && track[end] >= 0.0f)
            ++end;
        if (end - k < 5)
            std::fill (track.begin() + (std::ptrdiff_t) k, track.begin() + (std::ptrdiff_t) end, -1.0f);
        k = end;
    }
}

// Writes sample positions to marks and a parallel 0/1 flag to voiced; track and hop must come from
// trackPitch for the same signal and rate.
void findPitchMarks (const std::vector<float>& mono, double rate, const std::vector<float>& track, int hop,
                     std::vector<int32_t>& marks, std::vector<uint8_t>& voiced)
{
    marks.clear();
    voiced.clear();
    if (! saneRate (rate))
        rate = 48000.0;

    // Capping N keeps every position within int32_t range.
    const int64_t N = (int64_t) std::min<size_t> (mono.size(), (size_t) INT32_MAX);
    const double v = 0.005 * rate;

    // Without a usable track, marks are spaced every 5 ms (at least 8 samples) and all flagged
    // unvoiced.
    if (N < 64 || track.empty() || hop < 1)
    {
        const int64_t s = std::max<int64_t> (8, (int64_t) std::trunc (v));
        for (int64_t p = 0; p < N; p += s)
        {
            marks.push_back ((int32_t) p);
            voiced.push_back (0);
        }
        return;
    }

    // Zero-phase low-pass at 1 kHz, and a decimated copy for the coarse search.
    std::vector<float> y ((size_t) N);
    {
        // backwards is copied before any processing, so it starts from the same initial state;
        // running forwards then in reverse cancels the phase shift, keeping peaks aligned with
        // mono.
        Biquad forwards = Biquad::lowPass (std::min (1000.0, 0.45 * rate), rate), backwards = forwards;
        for (int64_t i = 0; i < N; ++i)
            y[(size_t) i] = (float) forwards.process (saneSample (mono[(size_t) i]));
        for (int64_t i = N; i-- > 0;)
            y[(size_t) i] = (float) backwards.process (y[(size_t) i]);
    }
    const int64_t D = std::max<int64_t> (1, (int64_t) std::trunc (rate / 12000.0));
    std::vector<float> coarse ((size_t) (N / D + 1));
    for (size_t i = 0; i < coarse.size(); ++i)
        coarse[i] = y[(size_t) std::min<int64_t> ((int64_t) i * D, N - 1)];

    const int64_t trackLength = (int64_t) track.size();
    const auto periodAt = [&] (int64_t p)
    {
        // Picks the track entry nearest p: with hop 240, p = 130 gives floor(250 / 240) = entry 1.
        const int64_t entry = std::clamp<int64_t> (floorDivide (p + hop / 2, hop), 0, trackLength - 1);
        const float t = track[(size_t) entry];
        // Inverts the MIDI mapping into a period in input samples: note 69 at 48 kHz gives 109.09;
        // entries at or below zero give 0, meaning unvoiced.
        return t > 0.0f ? rate / (440.0 * std::pow (2.0, (t - 69.0) / 12.0)) : 0.0;
    };

    // Correlation of two windows of a signal, normalised by the second window's energy.
    const auto similarity = [] (const std::vector<float>& signal, int64_t centreA, int64_t centreB, int64_t halfWidth)
    {
        const int64_t size = (int64_t) signal.size();
        double C = 0.0, E = 0.0;
        for (int64_t j = -halfWidth; j <= halfWidth; ++j)
        {
            const int64_t ia = centreA + j, ib = centreB + j;
            const double va = (ia >= 0 && ia < size) ? signal[(size_t) ia] : 0.0;
            const double vb = (ib >= 0 && ib < size) ? signal[(size_t) ib] : 0.0;
            C += va * vb;
            E += vb * vb;
        }
        // The small constant avoids dividing by zero when the second window is silent.
        return C / std::sqrt (E + 1.0e-12);
    };

    // The next mark one period from e in direction dir.
    const auto searchMark = [&] (int64_t e, double F, int dir)
    {
        const double expected = (double) e + dir * F;
        // The next mark is sought between 0.8 and 1.25 periods away, first on the coarse copy in
        // steps of D samples.
        const int64_t nearOffset = (int64_t) std::trunc (0.8 * F), farOffset = (int64_t) std::trunc (1.25 * F);
        const int64_t low = dir > 0 ? e + nearOffset : e - farOffset;
        const int64_t high = dir > 0 ? e + farOffset : e - nearOffset;
        const int64_t coarseHalf = std::max<int64_t> (2, (int64_t) std::trunc (F / (2.0 * D)));

        int64_t winner = e + dir * (int64_t) std::lround (F);
        double bestScore = 0.0;
        bool found = false;
        for (int64_t o = low; o <= high; o += D)
        {
            // Candidates further from exactly one period lose a little: at 1.25 F the score is
            // scaled by 0.9625.
            const double score = (1.0 - 0.15 * std::abs ((double) o - expected) / F)
                               * similarity (coarse, floorDivide (e, D), floorDivide (o, D), coarseHalf);
            if (! found || score > bestScore)
            {
                bestScore = score;
                winner = o;
                found = true;
            }
        }

        const int64_t fineHalf = std::clamp<int64_t> ((int64_t) std::trunc (0.5 * F), 8, 600);
        int64_t mark = winner;
        double bestFine = 0.0;
        // The coarse winner is refined sample by sample within D samples on either side, compared
        // against the full-rate window around e.
        for (int64_t i = winner - D; i <= winner + D; ++i)
        {
            const double score = similarity (y, e, i, fineHalf);
            if (i == winner - D || score > bestFine)
            {
                bestFine = score;
                mark = i;
            }
        }
        return mark;
    };

    std::vector<int64_t> voicedMarks, runMarks;
    for (int64_t h = 0; h < trackLength;)
    {
        if (! (track[(size_t) h] > 0.0f))
        {
            ++h;
            continue;
        }
        int64_t l = h;
        while (l < trackLength && track[(size_t) l] > 0.0f)
            ++l;

        // Entry k is centred on k * hop, so the run covers from half a hop before its first entry
        // to half a hop before entry l, clipped to the signal.
        const int64_t o = std::max<int64_t> (0, (int64_t) hop * h - hop / 2);
        const int64_t u = std::min<int64_t> (N, (int64_t) hop * l - hop / 2);
        const int64_t length = u - o;
        const double period = length > 0 ? periodAt ((o + u) / 2) : 0.0;
        h = l;
        // Runs shorter than 2.5 periods get no voiced marks.
        if (period <= 0.0 || 2.5 * period > (double) length)
            continue;

        float mostPositive = 0.0f, mostNegative = 0.0f;
        for (int64_t i = o; i < u; ++i)
        {
            mostPositive = std::max (mostPositive, y[(size_t) i]);
            mostNegative = std::max (mostNegative, -y[(size_t) i]);
        }
        // Marks sit on peaks of whichever sign reaches further from zero in this run.
        const float polarity = mostPositive >= mostNegative ? 1.0f : -1.0f;

        // The anchor is the most extreme sample in the middle half of the run, away from its
        // uncertain edges.
        int64_t anchor = o + length / 4;
        for (int64_t i = o + length / 4; i <= u - length / 4 - 1; ++i)
            if (polarity * y[(size_t) i] > polarity * y[(size_t) anchor])
                anchor = i;

        runMarks.assign (1, anchor);
        for (int dir : { 1, -1 })
        {
            int64_t e = anchor;
            double F = period;
            for (;;)
            {
                const double here = periodAt (e);
                if (here > 0.0)
                    F = here;
                // Walking stops before the next period would cross the run's edge; F follows the
                // track wherever it is voiced.
                if (dir > 0 ? ((double) u <= (double) e + F) : ((double) o > (double) e - F))
                    break;
                const int64_t g = searchMark (e, F, dir);
                // The walk also stops if a step advances 2 samples or fewer, or would leave the
                // signal.
                if (dir > 0 ? (g <= e + 2 || g >= N) : (g >= e - 2 || g < 0))
                    break;
                runMarks.push_back (g);
                e = g;
            }
        }
        std::sort (runMarks.begin(), runMarks.end());
        // Sorting and keeping only marks more than 4 samples past the last kept one leaves
        // voicedMarks strictly increasing.
        for (const int64_t mark : runMarks)
            if (voicedMarks.empty() || mark > voicedMarks.back() + 4)
                voicedMarks.push_back (mark);
    }

    // Output: voiced marks, with evenly spaced unvoiced marks in the gaps.
    int64_t z = 0;
    const auto output = [&] (int64_t mark, bool isVoiced)
    {
        marks.push_back ((int32_t) mark);
        voiced.push_back (isVoiced ? 1 : 0);
        z = mark;
    };
    const auto fill = [&] (int64_t to)
    {
        const int64_t from = z;
        // k is the number of intervals of about v samples: at 48 kHz (v = 240), filling from 0 to
        // 1000 gives k = 4 and marks at 250, 500 and 750.
        const int64_t k = (int64_t) std::lround ((double) (to - from) / v);
        for (int64_t i = 1; i < k; ++i)
            output (from + (int64_t) std::lround ((double) i * (double) (to - from) / (double) k), false);
    };

    output (0, false);
    int64_t previousVoiced = -1;
    for (const int64_t x : voicedMarks)
    {
        // Only a voiced mark at 0 is skipped here, since position 0 is already output as unvoiced.
        if (x <= z)
            continue;
        // Gaps wider than 1.6 local periods, and the stretch before the first voiced mark, get
        // unvoiced fill.
        if (previousVoiced < 0 || (double) (x - previousVoiced) > 1.6 * std::max (periodAt (x), 1.0))
            fill (x);
        output (x, true);
        previousVoiced = x;
    }
    // The last sample is always marked unless a voiced mark already landed on it.
    if (z < N - 1)
    {
        fill (N - 1);
        output (N - 1, false);
    }
}
} // namespace pliven
