#pragma once

#include <complex>
#include <cstdint>
#include <memory>

namespace signalsmith::linear
{
template <typename Sample, bool splitComputation, bool halfBinShift>
struct RealFFT;
}

namespace pliven
{
/** Watches a band of the spectrum (by default from 2 kHz up) for energy that was not there a
    moment before: the attack of a hat, a shaker or a snare's noise. An envelope cannot see a
    hat struck while the last one still rings (the sum hardly rises), but the new stroke's noise
    fills the spectrum between the partials the old one left ringing, and those bins rise by
    many decibels; the same holds lower down for a ghost snare under a ride's wash.

    Every hop (a quarter of a frame, by default of about 5 ms) the newest frame's levels in
    decibels are compared, bin by bin, with the lowest level that bin showed in the frames from
    one whole frame to nearly four frames earlier, each first spread to its neighbouring bins
    (so a partial that drifts by a bin is no rise). Measured from that trough, a hit that swells
    over 10 or 20 ms shows its whole rise, while a sound that only decays or stays shows no more
    than the chance rise of a noisy bin over its trough (a few decibels: see background()). The
    flux is the mean rise over the bins, where every level is first raised to a floor: nothing
    below the floor rises.

    prepare() allocates (the FFT); push() and everything it calls allocate nothing and take no
    lock. Non-finite input must be cleaned by the caller. */
class SpectralFlux
{
public:
    static constexpr int maxFrameSize = 2048;
    static constexpr int maxBins = 128;
    static constexpr int hopsPerFrame = 4;
    static constexpr int framesKept = 16; // the last 16 frames' levels, 20 ms for 5 ms frames

    SpectralFlux();
    ~SpectralFlux();

    /** Sizes the frame for the rate (at least frameSeconds, a power of two), keeps the bins
        from lowestHz to highestHz (those below splitHz also on their own: see lowerFlux()),
        builds the FFT and resets. */
    void prepare (double sampleRate, double lowestHz = 2000.0, double highestHz = 16000.0, double frameSeconds = 0.005,
                  double splitHz = 6000.0);

    /** Forgets the input and the frames. */
    void reset();

    /** Feeds one sample; true when a frame was completed here (then flux() is new). `floor` is
        the level (as a linear magnitude) below which nothing counts. */
    inline bool push (float x, float floor)
    {
        input[inputIndex] = x;
        inputIndex = (inputIndex + 1) & (maxFrameSize - 1);
        if (++hopCounter < hop)
            return false;
        hopCounter = 0;
        analyse (floor);
        return true;
    }

    /** The mean rise in decibels per bin of the newest frame. */
    float flux() const noexcept { return latestFlux; }

    /** The mean rise in decibels per bin of the newest frame's bins below the split (all of
        them when the split lies above the watched band). */
    float lowerFlux() const noexcept { return latestLowerFlux; }

    /** The flux of the frames before the newest, averaged over about 50 ms: what a steady
        noise or a ringing wash keeps showing without any new hit. */
    float background() const noexcept { return backgroundFlux; }

    /** The median over the bins of how far the newest frame rises over the level its bins were
        heading for, in decibels: each bin's decay from the frame before last to the frame just
        before the newest one, carried on to now. A ring only decays, each of its partials at its
        own pace; a stroke struck on it lifts most bins over where their decay had them, and the
        median ignores the few bins that a noisy ring lifts by chance. Worked out on demand (a
        few hundred operations): ask only for a frame already close to a hit. */
    float medianRiseOverDecay() const noexcept;

    /** How far the newest frame's power over the watched bins stands above that of the loudest
        of the three whole frames before it, in decibels. A ring, however it shimmers bin by
        bin, holds its power under what it had a moment before. Worked out on demand, like
        medianRiseOverDecay(). */
    float powerOverRecentFrames() const noexcept;

    /** The share of the watched bins whose newest level rises over its trough by more than `db`. */
    float shareOfBinsRisingBy (float db) const noexcept;

    /** How many samples a frame spans, and how many samples lie between frames. */
    int frameSize() const noexcept { return size; }
    int hopSize() const noexcept { return hop; }

private:
    void analyse (float floor);

    /** The levels of the frame `back` hops before the newest (0 is the newest), as measured. */
    const float* levelsBack (int back) const noexcept { return measured[(newestFrame + framesKept - back) % framesKept]; }

    /** The squared magnitude of bin k of the newest frame's spectrum. Squared, so that a bin's
        level in decibels needs no square root (nor std::abs's careful hypot). */
    float squaredMagnitudeOf (int k) const noexcept;

    // Signalsmith Linear's real FFT: two to three times as fast as JUCE's at these frame sizes
    // on Linux, where JUCE falls back on its own (bench_AnalyserFftBench).
    using RealFft = signalsmith::linear::RealFFT<float, false, false>;
    std::unique_ptr<RealFft> fft;
    int size = 256, hop = 64, firstBin = 1, endBin = 2, splitBin = 2;
    float window[maxFrameSize] = {};
    float input[maxFrameSize] = {};
    float frame[maxFrameSize] = {}; // the newest frame, windowed
    std::complex<float> spectrum[maxFrameSize / 2] = {}; // bins 1 to size / 2 − 1; bin 0 holds bins 0 and size / 2 as its two parts
    float levels[framesKept][maxBins] = {};  // in decibels, each bin the loudest of its neighbours
    float measured[framesKept][maxBins] = {}; // in decibels, each bin its own level, raised to the floor
    float rises[maxBins] = {}; // the newest frame's rise over its trough per bin, in decibels
    int inputIndex = 0, hopCounter = 0, newestFrame = 0;
    float magnitudeScale = 1.0f;
    float latestFlux = 0.0f;
    float latestLowerFlux = 0.0f;
    float backgroundFlux = 0.0f;
    float backgroundDecay = 0.97f; // per hop
    float floorDb = -180.0f;       // the floor of the newest frame's levels
    static constexpr float decayCarriedOn = 0.625f; // of a bin's decay over a frame, carried on to now
};
} // namespace pliven
