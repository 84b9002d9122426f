/*
 * Renders a TonesVoice by pitch-synchronous overlap-add, one output sample at a time. Before each
 * sample, startGrains starts every grain whose window has reached the current output time. Each
 * grain's windowed sinc-bank reads are added into a two-channel ring indexed by output time modulo
 * ringSize. render then takes that cell and clears it. nextGrainIn counts output samples to the
 * next grain's centre. start resets all of this and needs at least four pitch marks; stop drops
 * the sample, after which render writes silence.
 */
#include "TonesVoice.h"

#include "SampleData.h"
#include "SincBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace pliven
{
namespace
{
// Table resolution; windowAt interpolates linearly between entries.
constexpr int windowLength = 2048;

/** Raised-cosine half window: 1 at the grain's mark, 0 at its reach. */
const std::array<float, windowLength + 2> grainWindow = []
{
    std::array<float, windowLength + 2> w {};
    for (int i = 0; i < windowLength + 2; ++i)
        w[(size_t) i] = (float) (0.5 * (1.0 + std::cos (3.14159265358979323846 * std::min (i / (double) windowLength, 1.0))));
    return w;
}();

// Maps x in [0,1) across the half window: x = 0 gives 1, x = 0.5 gives 0.5, and x at or past 1 or
// below 0 gives 0.
float windowAt (double x) noexcept
{
    const double scaled = x * windowLength;
    const int k = (int) scaled;
    if (k >= windowLength || k < 0)
        return 0.0f;
    return grainWindow[(size_t) k] + (grainWindow[(size_t) k + 1] - grainWindow[(size_t) k]) * (float) (scaled - k);
}
} // namespace

void TonesVoice::stop() noexcept
{
    sample = nullptr;
    finished = true;
}

// Needs pitchMarks sorted ascending. Returns the index of the last mark not after the frame, or -1
// when every mark is after it. Example: marks {100, 200, 300} and frame 250.9 truncate to 250,
// upper_bound lands at index 2, and the result is 1. The clamp keeps the truncation inside int32
// range.
int TonesVoice::lastMarkAtOrBefore (double frame) const noexcept
{
    const auto& marks = sample->pitchMarks;
    const double held = std::clamp (frame, -2.0e9, 2.0e9);
    const auto limit = (int32_t) std::trunc (held);
    const auto after = std::upper_bound (marks.begin(), marks.end(), limit);
    return (int) (after - marks.begin()) - 1;
}

void TonesVoice::start (const SampleData* newSample, double position, double speed, int end) noexcept
{
    sample = newSample;
    sourcePosition = std::isfinite (position) ? position : 0.0;
    endFrame = end;
    outputTime = 0;
    nextGrainIn = 0.0;
    lastGrainEnd = 0.0;
    reversed = false;
    markChosen = false;
    finished = false;
    lastGrainMark = -1;
    // Clearing the ring drops grain tails left from a previous note.
    std::memset (ring, 0, sizeof (ring));

    const int count = sample != nullptr ? (int) std::min (sample->pitchMarks.size(), sample->markVoiced.size()) : 0;
    // With fewer than four marks the voice finishes at once, and render produces only the cleared
    // ring's zeros.
    if (count < 4)
    {
        finished = true;
        return;
    }
    // Keeping the cursor within 1..count-2 gives every grain a neighbour mark on each side.
    markCursor = std::clamp (lastMarkAtOrBefore (sourcePosition), 1, count - 2);
    // Source distance becomes output samples, with speed floored at 0.05. Example: mark 1200,
    // position 1000 and speed 2 give 100.
    nextGrainIn = (sample->pitchMarks[(size_t) markCursor] - sourcePosition) / std::max (speed, 0.05);
}

// Starts from the cursor hint and binary-searches only when the hint is more than 4000 frames off.
// It then steps to the pair of marks around x and returns the closer of the two, staying within
// 1..count-2.
int TonesVoice::nearestMark (double x) noexcept
{
    const auto& marks = sample->pitchMarks;
    const int count = (int) marks.size();
    const int top = std::max (1, count - 2);
    int i = std::clamp ((int) markCursor, 1, top);
    const int b = count - 2;
    if (std::fabs (x - marks[(size_t) i]) > 4000.0)
        i = std::clamp (lastMarkAtOrBefore (x), 1, top);
    while (i < b && x >= marks[(size_t) i + 1])
        ++i;
    while (i > 1 && x < marks[(size_t) i])
        --i;
    markCursor = i;
    if (i >= b)
        return i;
    return std::fabs (marks[(size_t) i + 1] - x) < std::fabs (x - marks[(size_t) i]) ? i + 1 : i;
}

void TonesVoice::relocate (double sourceFrame) noexcept
{
    if (! std::isfinite (sourceFrame))
        return;
    // Drift of up to 1.5 frames keeps the chosen mark; a larger jump forces a new search for the
    // next grain.
    if (std::fabs (sourceFrame - sourcePosition) > 1.5)
        markChosen = false;
    sourcePosition = sourceFrame;
}

void TonesVoice::startGrains (double speed, float semitones, float root, float tune, double t) noexcept
{
    const SampleData& s = *sample;
    const auto& marks = s.pitchMarks;
    const int count = (int) std::min (marks.size(), s.markVoiced.size());
    const SincBank& bank = SincBank::get();
    // Caps a grain's half-width at 3600 output samples (wl = L / t). A grain therefore ends at
    // most 7200 samples ahead, well within the 16384-cell ring.
    const double reachLimit = 3600.0 * t;

    for (int started = 0; started < maxGrainsPerSample && ! finished; ++started)
    {
        // The source frame at the next grain's centre: the current position advanced by speed over
        // the nextGrainIn output samples still to come.
        const double c = speed * nextGrainIn + sourcePosition;
        if (! markChosen)
        {
            grainMark = nearestMark (c);
            markChosen = true;
        }
        const int p = std::clamp ((int) grainMark, 1, count - 2);
        const double m = marks[(size_t) p];
        auto reach = [reachLimit] (double span) { return span < 8.0 ? 8.0 : std::min (span, reachLimit); };
        const double L = reach (m - marks[(size_t) p - 1]);
        const double R = reach (marks[(size_t) p + 1] - m);
        const double wl = L / t;
        // The grain's left edge is still in the future, so it waits for a later output sample; one
        // call per sample is therefore enough.
        if (nextGrainIn - wl > 0.0)
            break;

        const bool voiced = s.markVoiced[(size_t) p] == 1;
        double f = 1.0;
        if (voiced)
        {
            double shift = semitones;
            const size_t entry = (size_t) (m / std::max (1, (int) s.pitchHop));
            // Tune pulls the pitch toward the root by tune times (root minus tracked pitch), with
            // that difference clamped to ±7. Example: root 60, tracked 62 and tune 0.5 give -1
            // semitone, so f ≈ 0.944.
            if (root >= 0.0f && tune > 0.001f && entry < s.pitchTrack.size() && s.pitchTrack[entry] >= 0.0f)
                shift += tune * std::clamp ((double) root - s.pitchTrack[entry], -7.0, 7.0);
            // The total shift is clamped to ±24 semitones, so f stays within 0.25..4.
            f = std::pow (2.0, std::clamp (shift, -24.0, 24.0) / 12.0);
        }

        // No new grains start, but grains already in the ring still play out; done() waits for
        // lastGrainEnd.
        if (c >= endFrame)
        {
            finished = true;
            break;
        }

        if (-L < c && c < s.frames + R)
        {
            // Grains packed f times closer add up louder, so 1/sqrt(f) evens out the power.
            const float gain = voiced ? (float) (1.0 / std::sqrt (f)) : 1.0f;
            // A run of unvoiced grains on the same mark alternates reading direction; voiced
            // grains and grains on a new mark read forward.
            reversed = (voiced || p != lastGrainMark) ? false : ! reversed;
            const double z = (double) outputTime + nextGrainIn;
            const double wr = R / t;
            // Output times before outputTime have already been read out of the ring, so they are
            // skipped.
            const auto first = std::max ((int64_t) std::ceil (z - wl), outputTime);
            const auto last = (int64_t) std::floor (z + wr);
            for (int64_t j = first; j <= last; ++j)
            {
                const double d = (double) j - z;
                const float w = d < 0.0 ? windowAt (-d / wl) : windowAt (d / wr);
                if (w <= 0.0f)
                    continue;
                float l, r;
                // Reading at m + t·d runs through the source t times as fast across a window
                // narrowed by t, which moves the formants; a reversed grain mirrors the read
                // around its mark.
                bank.read (s, m + t * (reversed ? -d : d), t, l, r);
                const auto cell = (size_t) (j & (ringSize - 1));
                ring[0][cell] += w * gain * l;
                ring[1][cell] += w * gain * r;
            }
            lastGrainEnd = std::max (lastGrainEnd, z + wr);
            lastGrainMark = p;
        }

        // Voiced spacing is the period divided by f, which sets the new pitch; unvoiced spacing
        // keeps the source's. Example: R = 200 and f = 2 give 100. The floor of 12 output samples
        // bounds grain density.
        nextGrainIn += std::max (voiced ? R / f : R, 12.0);
        markChosen = false;
    }
}

void TonesVoice::render (float* left, float* right, int n, double speed, float semitones, float root, float tune,
                         float formant) noexcept
{
    if (n < 1)
        return;
    if (sample == nullptr)
    {
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
        return;
    }
    const double pace = std::isfinite (speed) ? std::clamp (speed, 0.0, 64.0) : 1.0;
    const float shift = std::isfinite (semitones) ? semitones : 0.0f;
    const float held = std::isfinite (formant) ? std::clamp (formant, -12.0f, 12.0f) : 0.0f;
    // Formant shift of ±12 semitones gives t from 0.5 to 2.
    const double t = std::pow (2.0, held / 12.0);
    for (int i = 0; i < n; ++i)
    {
        startGrains (pace, shift, std::isfinite (root) ? root : -1.0f, std::isfinite (tune) ? tune : 0.0f, t);
        const auto cell = (size_t) (outputTime & (ringSize - 1));
        left[i] = ring[0][cell];
        right[i] = ring[1][cell];
        // The cell is cleared after reading so it starts empty when it comes round again ringSize
        // samples later.
        ring[0][cell] = 0.0f;
        ring[1][cell] = 0.0f;
        ++outputTime;
        sourcePosition += pace;
        nextGrainIn -= 1.0;
    }
}
} // namespace pliven
