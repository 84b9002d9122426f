#pragma once

// Scores detected hits against the truth: one-to-one matching within a tolerance, precision,
// recall, F, start errors and the band confusion of the matched hits.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace drumeval
{
struct Detected
{
    int64_t start = 0;
    int band = 0;
};

/** For each truth hit, the index of the detection matched to it (−1 none). Matching is greedy
    by distance: the closest pairs within the tolerance are taken first. */
inline std::vector<int> matchHits (const std::vector<int64_t>& truth, const std::vector<Detected>& found, int64_t tolerance)
{
    struct Pair { int64_t distance; int t, d; };
    std::vector<Pair> pairs;
    size_t first = 0;
    for (int t = 0; t < (int) truth.size(); ++t)
        for (size_t d = first; d < found.size(); ++d)
        {
            const int64_t distance = found[d].start - truth[(size_t) t];
            if (distance < -tolerance)
            {
                first = d + 1;
                continue;
            }
            if (distance > tolerance)
                break;
            pairs.push_back ({ std::abs (distance), t, (int) d });
        }
    std::stable_sort (pairs.begin(), pairs.end(), [] (const Pair& a, const Pair& b) { return a.distance < b.distance; });
    std::vector<int> matched (truth.size(), -1);
    std::vector<bool> used (found.size(), false);
    for (const auto& p : pairs)
        if (matched[(size_t) p.t] < 0 && ! used[(size_t) p.d])
        {
            matched[(size_t) p.t] = p.d;
            used[(size_t) p.d] = true;
        }
    return matched;
}

/** Counts gathered over any group of clips. */
struct Tally
{
    int truth = 0, found = 0;
    int hits25 = 0, hits10 = 0;
    int truthOverFloor = 0, hitsOverFloor = 0; // the hits whose mix lifts the detector over its floor, and those found
    std::vector<double> errorsMs;                 // |start error| of the ±25 ms matches
    std::array<std::array<int, 4>, 4> bands {};   // [truth band][found band], 1..3
    std::array<int, 4> truthByBand {}, hitsByBand {};

    void add (const Tally& o)
    {
        truth += o.truth;
        found += o.found;
        hits25 += o.hits25;
        hits10 += o.hits10;
        truthOverFloor += o.truthOverFloor;
        hitsOverFloor += o.hitsOverFloor;
        errorsMs.insert (errorsMs.end(), o.errorsMs.begin(), o.errorsMs.end());
        for (int a = 0; a < 4; ++a)
        {
            truthByBand[(size_t) a] += o.truthByBand[(size_t) a];
            hitsByBand[(size_t) a] += o.hitsByBand[(size_t) a];
            for (int b = 0; b < 4; ++b)
                bands[(size_t) a][(size_t) b] += o.bands[(size_t) a][(size_t) b];
        }
    }

    static double ratio (int a, int b) { return b > 0 ? (double) a / b : 0.0; }
    double precision (int hits) const { return ratio (hits, found); }
    double recall (int hits) const { return ratio (hits, truth); }
    double f (int hits) const
    {
        const double p = precision (hits), r = recall (hits);
        return p + r > 0 ? 2 * p * r / (p + r) : 0.0;
    }
    /** Recall over the hits whose mix lifts the detector over its absolute floor where a detection
        could match them: the others no detection finds at this sensitivity. */
    double recallOverFloor() const { return ratio (hitsOverFloor, truthOverFloor); }
    double medianErrorMs() const
    {
        if (errorsMs.empty())
            return 0.0;
        auto e = errorsMs;
        std::nth_element (e.begin(), e.begin() + (long) e.size() / 2, e.end());
        return e[e.size() / 2];
    }
    double bandAccuracy() const
    {
        int right = 0, all = 0;
        for (int a = 1; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
            {
                all += bands[(size_t) a][(size_t) b];
                right += a == b ? bands[(size_t) a][(size_t) b] : 0;
            }
        return ratio (right, all);
    }
};
} // namespace drumeval
