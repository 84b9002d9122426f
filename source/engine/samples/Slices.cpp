/*
 * Cuts a region of a sample into slice start frames, either at detected transients or on an even
 * grid. detectSlices runs the onset detector over the mono mix of the region. Each onset is moved
 * back onto a nearby zero crossing, and hits are dropped when they fall too close to the start or
 * to the last kept slice. When there are too many, only the strongest are kept. gridSlices divides
 * the frame span evenly by the number of beat steps.
 */
#include "Slices.h"

#include "OnsetDetector.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
std::vector<int32_t> detectSlices (const SampleData& sample, int startFrame, int endFrame, float sensitivity)
{
    // The length is bounded by both channel sizes, so every mono() read stays inside the data.
    const int n = std::max (0, std::min ({ sample.frames, (int32_t) sample.left.size(), (int32_t) sample.right.size() }));
    const int s = (startFrame < 0 || n < 2) ? 0 : std::min (startFrame, n - 1);
    std::vector<int32_t> result { s };
    if (n < 1)
        return result;
    // An end below s + 1 leaves a one-frame region, and a larger end is capped at n. For example,
    // n = 1000, s = 100 and endFrame = 5000 give e = 1000.
    int e = s + 1;
    if (endFrame >= s + 1)
        e = std::max (s + 1, std::min (n, endFrame));

    const float* left = sample.left.data();
    const float* right = sample.right.data();
    auto mono = [&] (int i) { return (left[i] + right[i]) * 0.5f; };

    OnsetDetector detector;
    detector.prepare (sample.rate);
    const int spacing = (int) (0.04 * detector.rate);  // 40 ms between slices
    // At a detector rate of 48000 this gives a spacing of 1920 frames and a reach of 48.
    const int reach = (int) (0.001 * detector.rate);   // snap onto a zero crossing within 1 ms

    struct Candidate { int32_t frame; float strength; };
    std::vector<Candidate> held;
    const auto hold = [&] (int64_t onset, float strength)
    {
        int u = (int) std::clamp<int64_t> (onset, s, e - 1);
        for (int k = 0; k < reach; ++k)
        {
            const int v = u - k;
            // The search stops before it comes within one frame of the region start, so a slice
            // never lands on or before it.
            if (v - 1 <= s)
                break;
            if ((mono (v) >= 0.0f) != (mono (v - 1) >= 0.0f))
            {
                u = v;
                break;
            }
        }
        // Because each kept slice is at least `spacing` after the previous one, the result rises
        // strictly.
        if (u - s >= spacing && (held.empty() || u - held.back().frame >= spacing))
            held.push_back ({ u, strength });
    };

    int64_t onset = 0;
    float strength = 0.0f;
    for (int i = s; i < e; ++i)
        if (detector.process (mono (i), i, sensitivity, onset, strength))
            hold (onset, strength);
    // A hit is reported once it has peaked, so one that starts near the region's end is still pending.
    if (detector.finish (onset, strength))
        hold (onset, strength);

    // Keeping the strongest 127 and adding the region start gives at most maxSlices entries. The
    // second sort puts them back in frame order.
    if ((int) held.size() >= maxSlices)
    {
        std::sort (held.begin(), held.end(), [] (const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
        held.resize (maxSlices - 1);
        std::sort (held.begin(), held.end(), [] (const Candidate& a, const Candidate& b) { return a.frame < b.frame; });
    }

    result.reserve (held.size() + 1);
    for (const auto& c : held)
        result.push_back (c.frame);
    return result;
}

std::vector<int32_t> gridSlices (int startFrame, int endFrame, double regionBeats, double stepBeats)
{
    // The 0.000001 floor keeps a zero step from dividing by zero. Clamping before lround keeps a
    // huge ratio from overflowing.
    const double ratio = regionBeats / std::max (stepBeats, 0.000001);
    long count = 1;
    // A NaN ratio gives one slice and +infinity gives maxSlices. A ratio below 0.5 rounds to 0 and
    // then becomes 1.
    if (std::isfinite (ratio))
        count = std::lround (std::clamp (ratio, -1.0, (double) maxSlices));
    else if (ratio > 0.0)
        count = maxSlices;
    if (count <= 0)
        count = 1;
    count = std::min<long> (count, maxSlices);

    std::vector<int32_t> result ((size_t) count);
    const int64_t span = (int64_t) endFrame - (int64_t) startFrame;
    for (long i = 0; i < count; ++i)
        result[(size_t) i] = (int32_t) ((int64_t) startFrame + span * i / count);
    return result;
}
} // namespace pliven
