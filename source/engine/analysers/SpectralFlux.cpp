#include "SpectralFlux.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace pliven
{
SpectralFlux::SpectralFlux() = default;
SpectralFlux::~SpectralFlux() = default;

void SpectralFlux::prepare (double sampleRate, double lowestHz, double highestHz, double frameSeconds)
{
    const double rate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 48000.0;
    int order = 6;
    while (order < 11 && (1 << order) < frameSeconds * rate)
        ++order;
    if (fft == nullptr || fft->getSize() != (1 << order))
        fft = std::make_unique<juce::dsp::FFT> (order);
    size = 1 << order;
    hop = size / hopsPerFrame;

    const double binHz = rate / size;
    firstBin = std::max (1, (int) std::ceil (lowestHz / binHz));
    endBin = std::min ({ size / 2, maxBins - 1, (int) std::floor (std::min (highestHz, 0.45 * rate) / binHz) + 1 });
    endBin = std::max (endBin, firstBin + 1);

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
    inputIndex = hopCounter = newestFrame = 0;
    latestFlux = 0.0f;
    backgroundFlux = 0.0f;
}

void SpectralFlux::analyse (float floor)
{
    if (fft == nullptr)
        return; // never prepared: nothing rises
    for (int i = 0; i < size; ++i)
        work[i] = window[i] * input[(inputIndex - size + i) & (maxFrameSize - 1)];
    std::fill (work + size, work + 2 * size, 0.0f);
    fft->performFrequencyOnlyForwardTransform (work, true);

    const float floorDb = 20.0f * std::log10 (std::max (floor, 1.0e-9f));
    float now[maxBins];
    for (int k = firstBin - 1; k <= endBin; ++k)
    {
        const float magnitude = work[k] * magnitudeScale;
        now[k] = magnitude > floor ? 20.0f * std::log10 (magnitude) : floorDb;
    }

    // Each bin against its trough over the frames from one whole frame to framesKept − 1 hops
    // back (a floor that moved since counts at its present value).
    float rise = 0.0f;
    for (int k = firstBin; k < endBin; ++k)
    {
        float trough = 1.0e9f;
        for (int back = hopsPerFrame; back < framesKept; ++back)
            trough = std::min (trough, levels[(newestFrame + framesKept - back + 1) % framesKept][k]);
        rise += std::max (0.0f, now[k] - std::max (trough, floorDb));
    }

    newestFrame = (newestFrame + 1) % framesKept;
    float* spread = levels[newestFrame];
    for (int k = firstBin; k < endBin; ++k)
        spread[k] = std::max ({ now[k - 1], now[k], now[k + 1] });
    // A hit's own frames count as no more than a noise's do, so a run of hits does not raise it.
    backgroundFlux = backgroundDecay * backgroundFlux + (1.0f - backgroundDecay) * std::min (latestFlux, 4.5f);
    latestFlux = rise / (float) (endBin - firstBin);
}
} // namespace pliven
