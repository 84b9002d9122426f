#include "KeyDetection.h"
#include "AnalyserDsp.h"
#include "LinearFft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <complex>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace pliven
{
namespace
{
    using analyserDsp::Biquad;
    using analyserDsp::saneSample;

    // Krumhansl–Kessler key profiles, from the tonic upwards in semitones.
    constexpr float majorProfile[12] = { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
    constexpr float minorProfile[12] = { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };

    /** A spectral peak of one block: its pitch as a fractional MIDI note, and what it adds to
        the chroma when it is a note of its own. */
    struct SpectralPeak
    {
        double note;
        float weight;
    };

    // How far the 3rd, 5th, 6th and 7th harmonics lie above their note, in semitones: a fifth, a
    // major third, a fifth and a minor seventh, plus octaves. Each note would otherwise vote for
    // its own fifth and third as well, and the key would come out a fifth too high. Octave
    // harmonics name the note's own pitch class and may count.
    constexpr double harmonicIntervals[] = { 19.019550008653873, 27.863137138648348, 31.019550008653873, 33.68825906469125 };
    constexpr double harmonicTolerance = 0.35; // semitones

    /** True when a note lies on the 3rd, 5th, 6th or 7th harmonic of a lower peak of its block,
        whatever that peak's level: a low note's fundamental is often weaker than its harmonics.
        Peaks that are harmonics themselves still count as lower peaks, so the 9th harmonic
        (the 3rd of the 3rd) and the 10th (the 5th of the 2nd) go too. `peaks` rise in pitch. */
    bool liesOnAHarmonic (const std::vector<SpectralPeak>& peaks, double note)
    {
        for (double interval : harmonicIntervals)
        {
            const double fundamental = note - interval;
            const auto above = std::lower_bound (peaks.begin(), peaks.end(), fundamental,
                                                 [] (const SpectralPeak& peak, double n) { return peak.note < n; });
            if ((above != peaks.end() && above->note - fundamental < harmonicTolerance)
                || (above != peaks.begin() && fundamental - std::prev (above)->note < harmonicTolerance))
                return true;
        }
        return false;
    }

    void addToChroma (float chroma[12], double note, float weight)
    {
        const double nearest = std::round (note);
        const int pitchClass = (int) ((((long long) nearest % 12) + 12) % 12);
        chroma[pitchClass] += (float) ((1.0 - std::abs (note - nearest)) * weight);
    }

    /** The correlation of a chroma with the profile of a key (0..23). */
    double correlationWithKey (const float chroma[12], int key)
    {
        double chromaMean = 0.0;
        for (int i = 0; i < 12; ++i)
            chromaMean += chroma[i];
        chromaMean /= 12.0;

        const float* profile = key < 12 ? majorProfile : minorProfile;
        double profileMean = 0.0;
        for (int p = 0; p < 12; ++p)
            profileMean += profile[p];
        profileMean /= 12.0;

        double product = 0.0, profileSquares = 0.0, chromaSquares = 0.0;
        for (int p = 0; p < 12; ++p)
        {
            const double dp = profile[p] - profileMean, dc = chroma[(key + p) % 12] - chromaMean;
            product += dp * dc;
            profileSquares += dp * dp;
            chromaSquares += dc * dc;
        }
        return product / std::sqrt (profileSquares * chromaSquares + 1.0e-12);
    }
} // namespace

int detectKey (const std::vector<float>& mono, double rate, float& confidence)
{
    confidence = 0.0f;
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return -1;

    // Low-pass and decimate to about 11 kHz.
    const int D = (int) std::max (1L, std::lround (std::min (rate / 11025.0, 1.0e6)));
    const double a = rate / D;
    const double cutoff = std::min (0.45 * rate, 0.4 * a);
    Biquad first = Biquad::lowPass (cutoff, rate), second = Biquad::lowPass (cutoff, rate);
    std::vector<float> x;
    x.reserve (mono.size() / (size_t) D + 1);
    for (size_t i = 0; i < mono.size(); ++i)
    {
        const double y = second.process (first.process (saneSample (mono[i])));
        if (i % (size_t) D == 0)
            x.push_back ((float) y);
    }

    constexpr int order = 12, size = 1 << order, half = size / 2;
    const int length = (int) std::min<size_t> (x.size(), (size_t) std::numeric_limits<int>::max() - size);
    if (length < half)
        return -1;

    const int lowBin = std::max (2, (int) std::trunc (245760.0 / a));   // 60 Hz
    const int highBin = std::min (2046, (int) std::trunc (8192000.0 / a)); // 2000 Hz

    // Signalsmith Linear's real FFT: about four times as fast as JUCE's at this size on Linux,
    // where JUCE falls back on its own (bench_AnalyserFftBench).
    signalsmith::linear::RealFFT<float> fft ((size_t) size);
    std::vector<float> window ((size_t) size), block ((size_t) size);
    std::vector<std::complex<float>> spectrum ((size_t) half);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));

    float notes[12] = {}, everyPeak[12] = {};
    std::vector<SpectralPeak> peaks;
    for (int start = 0; start + half < length; start += half)
    {
        std::fill (block.begin(), block.end(), 0.0f);
        const int count = std::min (size, length - start);
        for (int i = 0; i < count; ++i)
            block[(size_t) i] = x[(size_t) (start + i)] * window[(size_t) i];
        fft.fft (block.data(), spectrum.data());
        // Bin 0 packs the DC and Nyquist bins, which lie outside the peaks' range.
        for (int b = 1; b < half; ++b)
            block[(size_t) b] = std::abs (spectrum[(size_t) b]);

        float peak = 0.0f;
        for (int b = lowBin; b <= highBin; ++b)
            peak = std::max (peak, block[(size_t) b]);
        if (! (peak >= 0.0001f) || ! std::isfinite (peak))
            continue;

        peaks.clear();
        for (int b = lowBin; b <= highBin; ++b)
        {
            const float v = block[(size_t) b], lower = block[(size_t) b - 1], upper = block[(size_t) b + 1];
            if (! (v >= 0.06f * peak && v >= lower && v > upper))
                continue;
            const double denominator = (double) lower + upper - 2.0 * v;
            const double delta = std::abs (denominator) > 1.0e-12 ? 0.5 * (lower - upper) / denominator : 0.0;
            const double note = 69.0 + 12.0 * std::log2 ((b + delta) * a / size / 440.0);
            peaks.push_back ({ note, std::sqrt (v / peak) });
        }

        for (const auto& [note, weight] : peaks)
        {
            addToChroma (everyPeak, note, weight);
            if (! liesOnAHarmonic (peaks, note))
                addToChroma (notes, note, weight);
        }
    }

    // The notes name the key. How sure that is also depends on how well the whole spectrum fits
    // it: once the harmonics go, drums keep few peaks, and a few peaks can fit a key by chance.
    const int key = estimateKey (notes, &confidence);
    if (key >= 0)
        confidence = std::min (confidence, (float) correlationWithKey (everyPeak, key));
    return key;
}

int estimateKey (const float chroma[12], float* score)
{
    if (score != nullptr)
        *score = 0.0f;

    double sum = 0.0;
    for (int i = 0; i < 12; ++i)
        sum += chroma[i];
    if (! (sum >= 0.000001) || ! std::isfinite (sum))
        return -1;

    int bestKey = -1;
    double best = -1.0e9;
    for (int k = 0; k < 24; ++k)
    {
        const double correlation = correlationWithKey (chroma, k);
        if (correlation > best)
        {
            best = correlation;
            bestKey = k;
        }
    }

    if (score != nullptr)
        *score = (float) best;
    return bestKey;
}

int keyShift (int sampleKey, int songKey)
{
    if (sampleKey < 0 || songKey < 0 || sampleKey > 23 || songKey > 23)
        return 0;
    const auto majorTonic = [] (int key) { return key < 12 ? key : (key - 9) % 12; };
    const int s = ((majorTonic (songKey) - majorTonic (sampleKey)) % 12 + 12) % 12;
    return s < 7 ? s : s - 12;
}
} // namespace pliven
