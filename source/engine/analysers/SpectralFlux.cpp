#include "SpectralFlux.h"
#include "LinearFft.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
SpectralFlux::SpectralFlux() = default;
SpectralFlux::~SpectralFlux() = default;

void SpectralFlux::prepare (double sampleRate, double lowestHz, double highestHz, double frameSeconds, double splitHz)
{
    const double rate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 48000.0;
    int order = 6;
    while (order < 11 && (1 << order) < frameSeconds * rate)
        ++order;
    if (fft == nullptr || (int) fft->size() != (1 << order))
        fft = std::make_unique<RealFft> ((size_t) 1 << order);
    size = 1 << order;
    hop = size / hopsPerFrame;

    const double binHz = rate / size;
    firstBin = std::max (1, (int) std::ceil (lowestHz / binHz));
    endBin = std::min ({ size / 2, maxBins - 1, (int) std::floor (std::min (highestHz, 0.45 * rate) / binHz) + 1 });
    endBin = std::max (endBin, firstBin + 1);
    splitBin = std::clamp ((int) std::ceil (splitHz / binHz), firstBin + 1, endBin);

    // A Hann window; a sine of amplitude A reads as A in its bin.
    for (int i = 0; i < size; ++i)
        window[i] = 0.5f - 0.5f * std::cos (6.2831853f * (float) i / (float) size);
    magnitudeScale = 4.0f / (float) size;
    backgroundDecay = (float) std::exp (-(double) hop / (0.05 * rate));
    reset();
}

void SpectralFlux::reset()
{
    std::fill (std::begin (input), std::end (input), 0.0f);
    for (auto& frame : levels)
        std::fill (std::begin (frame), std::end (frame), -200.0f);
    for (auto& frame : measured)
        std::fill (std::begin (frame), std::end (frame), -200.0f);
    std::fill (std::begin (rises), std::end (rises), 0.0f);
    inputIndex = hopCounter = newestFrame = 0;
    latestFlux = 0.0f;
    latestLowerFlux = 0.0f;
    backgroundFlux = 0.0f;
}

void SpectralFlux::analyse (float floor)
{
    if (fft == nullptr)
        return; // never prepared: nothing rises
    const int oldest = inputIndex - size;
    for (int i = 0; i < size; ++i)
        frame[i] = window[i] * input[(oldest + i) & (maxFrameSize - 1)];
    fft->fft (frame, spectrum);

    floorDb = 20.0f * std::log10 (std::max (floor, 1.0e-9f));
    const float squaredFloor = floor * floor, squaredScale = magnitudeScale * magnitudeScale;
    float now[maxBins];
    for (int k = firstBin - 1; k <= endBin; ++k)
    {
        const float power = squaredMagnitudeOf (k) * squaredScale;
        now[k] = power > squaredFloor ? 10.0f * std::log10 (power) : floorDb;
    }

    // Each bin against its trough over the frames from one whole frame to framesKept − 1 hops
    // back (a floor that moved since counts at its present value).
    float trough[maxBins];
    std::fill (trough + firstBin, trough + endBin, 1.0e9f);
    for (int back = hopsPerFrame; back < framesKept; ++back)
    {
        const float* frame = levels[(newestFrame + framesKept - back + 1) % framesKept];
        for (int k = firstBin; k < endBin; ++k)
            trough[k] = std::min (trough[k], frame[k]);
    }
    float lowerRise = 0.0f, rise = 0.0f;
    for (int k = firstBin; k < endBin; ++k)
    {
        rises[k] = std::max (0.0f, now[k] - std::max (trough[k], floorDb));
        rise += rises[k];
        if (k + 1 == splitBin)
            lowerRise = rise;
    }

    newestFrame = (newestFrame + 1) % framesKept;
    float* spread = levels[newestFrame];
    float* level = measured[newestFrame];
    for (int k = firstBin; k < endBin; ++k)
    {
        spread[k] = std::max ({ now[k - 1], now[k], now[k + 1] });
        level[k] = now[k];
    }
    // A hit's own frames count as no more than a noise's do, so a run of hits does not raise it.
    backgroundFlux = backgroundDecay * backgroundFlux + (1.0f - backgroundDecay) * std::min (latestFlux, 4.5f);
    latestFlux = rise / (float) (endBin - firstBin);
    latestLowerFlux = lowerRise / (float) (splitBin - firstBin);
}

float SpectralFlux::medianRiseOverDecay() const noexcept
{
    // Each bin's mean level over the frame just before the newest one's span (4 to 7 hops back)
    // and over the frame before that (8 to 11 hops back); their difference is the bin's decay
    // over a frame, carried on towards now only part of the way (decayCarriedOn): a ring's decay
    // slows as it dies away, and a bin's chance dip between the two means must not read as a
    // steep decay that the ring then seems to outdo. A bin that grew meanwhile is taken to hold
    // its level.
    float excess[maxBins];
    for (int k = firstBin; k < endBin; ++k)
    {
        float nearer = 0.0f, earlier = 0.0f;
        for (int back = hopsPerFrame; back < 2 * hopsPerFrame; ++back)
        {
            nearer += levelsBack (back)[k];
            earlier += levelsBack (back + hopsPerFrame)[k];
        }
        nearer /= (float) hopsPerFrame;
        earlier /= (float) hopsPerFrame;
        const float expected = nearer + decayCarriedOn * std::min (0.0f, nearer - earlier);
        excess[k - firstBin] = levelsBack (0)[k] - std::max (expected, floorDb);
    }
    const int bins = endBin - firstBin;
    std::nth_element (excess, excess + bins / 2, excess + bins);
    return excess[bins / 2];
}

float SpectralFlux::powerOverRecentFrames() const noexcept
{
    const auto powerOf = [this] (const float* frame) {
        float power = 0.0f;
        for (int k = firstBin; k < endBin; ++k)
            power += std::pow (10.0f, 0.1f * frame[k]);
        return power;
    };
    float loudest = 0.0f;
    for (int back = hopsPerFrame; back < framesKept; back += hopsPerFrame)
        loudest = std::max (loudest, powerOf (levelsBack (back)));
    return 10.0f * std::log10 (std::max (powerOf (levelsBack (0)), 1.0e-30f) / std::max (loudest, 1.0e-30f));
}

float SpectralFlux::shareOfBinsRisingBy (float db) const noexcept
{
    int rising = 0;
    for (int k = firstBin; k < endBin; ++k)
        rising += rises[k] > db ? 1 : 0;
    return (float) rising / (float) (endBin - firstBin);
}

float SpectralFlux::squaredMagnitudeOf (int k) const noexcept
{
    // The transform packs the two real bins, 0 and size / 2, into bin 0.
    if (k == 0)
        return spectrum[0].real() * spectrum[0].real();
    if (k == size / 2)
        return spectrum[0].imag() * spectrum[0].imag();
    return std::norm (spectrum[k]);
}
} // namespace pliven
