#include "PitchTracker.h"
#include "AnalyserDsp.h"

#include <algorithm>
#include <iterator>

namespace pliven
{
using analyserDsp::squaredDifference;

void PitchTracker::prepare (double sampleRate)
{
    double rate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 48000.0;
    rate = std::clamp (rate, 1.0, 1.0e8);
    decimation = (int32_t) std::max (1L, std::lround (rate / 11025.0));
    analysisRate = rate / decimation;
    frameLength = 512;
    maxLag = (int32_t) std::min (500.0, std::trunc (analysisRate / 45.0));
    minLag = (int32_t) std::max (2.0, std::trunc (analysisRate / 1300.0));
    // Rates far outside the audio range still leave a usable lag range that fits the window.
    minLag = std::min (minLag, 100);
    maxLag = std::clamp (maxLag, minLag + 2, 500);
    reset();
}

void PitchTracker::reset()
{
    std::fill (std::begin (chroma), std::end (chroma), 0.0f);
    std::fill (std::begin (ring), std::end (ring), 0.0f);
    std::fill (std::begin (lagFunction), std::end (lagFunction), 0.0f);
    std::fill (std::begin (window), std::end (window), 0.0f);
    std::fill (std::begin (recentPitches), std::end (recentPitches), -1.0f);
    std::fill (std::begin (pitchHistory), std::end (pitchHistory), -1.0f);
    decimationCount = 0;
    decimationSum = 0.0f;
    ringWrite = 0;
    sinceAnalysis = 0;
    recentCount = 0;
    lastFrame = -1;
    pitch = -1.0f;
    confidence = 0.0f;
}

void PitchTracker::analyse (int64_t sampleIndex)
{
    const int W = frameLength + maxLag;
    const int start = ringWrite - W;
    double squares = 0.0;
    for (int i = 0; i < W; ++i)
    {
        const float v = ring[(start + i) & (ringSize - 1)];
        window[i] = v;
        squares += (double) v * v;
    }
    const double rms = std::sqrt (squares / W);

    bool voiced = false;
    float rawPitch = -1.0f;
    float rawConfidence = 0.0f;

    if (rms > 0.004)
    {
        // Cumulative mean normalised difference; each lag compares a centred stretch.
        lagFunction[0] = 1.0f;
        float runningSum = 0.0f;
        for (int tau = 1; tau <= maxLag; ++tau)
        {
            const int o = (maxLag - tau) / 2;
            const float d = squaredDifference (window + o, window + o + tau, frameLength);
            runningSum += d;
            lagFunction[tau] = runningSum > 0.0f ? (float) tau * d / runningSum : 1.0f;
        }

        // The first dip under 0.15, followed to its bottom; otherwise the deepest value.
        int tau = -1;
        for (int t = minLag; t < maxLag; ++t)
        {
            if (lagFunction[t] < 0.15f)
            {
                tau = t;
                while (tau + 1 < maxLag && lagFunction[tau + 1] < lagFunction[tau])
                    ++tau;
                break;
            }
        }
        if (tau < 0)
        {
            float best = 0.0f;
            for (int t = minLag; t < maxLag; ++t)
                if (tau < 0 || lagFunction[t] < best)
                {
                    tau = t;
                    best = lagFunction[t];
                }
        }
        // A tone outside the lag range would otherwise be taken for a neighbouring octave or
        // an edge of the range: a voiced dip at a lag shorter than minLag belongs to a tone
        // above the range (its lower octave is the next dip), and a dip still falling at the
        // longest lag belongs to a tone below it. Both are unvoiced.
        bool outOfRange = tau == maxLag - 1 && lagFunction[maxLag] < lagFunction[tau];
        for (int t = 2; t < minLag && ! outOfRange; ++t)
            outOfRange = lagFunction[t] < 0.35f && lagFunction[t] < lagFunction[t - 1] && lagFunction[t] <= lagFunction[t + 1];

        if (tau >= 0 && ! outOfRange && lagFunction[tau] < 0.35f)
        {
            double refined = tau;
            if (tau > 1 && tau < maxLag - 1)
            {
                const double below = lagFunction[tau - 1], here = lagFunction[tau], above = lagFunction[tau + 1];
                const double denominator = above + below - 2.0 * here;
                if (std::abs (denominator) > 1.0e-9)
                    refined = tau + 0.5 * (below - above) / denominator;
            }
            const double f = refined > 0.0 ? analysisRate / refined : 0.0;
            if (f > 30.0 && f < 2000.0)
            {
                voiced = true;
                rawPitch = (float) (69.0 + 12.0 * std::log2 (f / 440.0));
                rawConfidence = 1.0f - lagFunction[tau];
            }
        }
    }

    if (voiced)
    {
        recentPitches[recentCount % 5] = rawPitch;
        ++recentCount;
        const int n = std::min (recentCount, 5);
        float sorted[5] = {};
        for (int i = 0; i < n; ++i)
        {
            // Insertion sort of at most five values.
            int j = i;
            for (; j > 0 && sorted[j - 1] > recentPitches[i]; --j)
                sorted[j] = sorted[j - 1];
            sorted[j] = recentPitches[i];
        }
        pitch = sorted[n / 2];
        confidence = rawConfidence;
        if (confidence > 0.75f)
        {
            const long pitchClass = ((std::lround (pitch) % 12) + 12) % 12;
            chroma[pitchClass] += (float) rms;
        }
        // Long voiced runs must not overflow the counter; the ring position is all that counts.
        if (recentCount >= 1000000)
            recentCount = 5 + recentCount % 5;
    }
    else
    {
        recentCount = 0;
        pitch = -1.0f;
        confidence = 0.0f;
    }

    // Stamp the frame at the window's centre into the history.
    const int64_t t = sampleIndex - (int64_t) decimation * (maxLag / 2 + frameLength / 2);
    const int64_t frame = t < 0 ? 0 : t / ((int64_t) hop * decimation);
    if (lastFrame < 0 || frame - lastFrame > 4000)
        lastFrame = frame - 1;
    for (int64_t k = lastFrame + 1; k <= frame; ++k)
        pitchHistory[k & (historySize - 1)] = pitch;
    lastFrame = std::max (lastFrame, frame);
}

float PitchTracker::pitchAt (int64_t sampleIndex) const
{
    if (lastFrame < 0 || sampleIndex < 0)
        return -1.0f;
    const int64_t f = std::min (sampleIndex / ((int64_t) decimation * hop), lastFrame);
    if (lastFrame - f > 4000)
        return -1.0f;
    return pitchHistory[f & (historySize - 1)];
}
} // namespace pliven
