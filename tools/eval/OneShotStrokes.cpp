/*
 * Finds the strokes of a recorded one-shot. hitStart finds where the hit begins from the buffer's
 * own peak. secondStrokeMs takes that start in seconds and reads a high-passed level curve in 5 ms
 * steps to decide whether, and when, the one-shot strikes again.
 */
#include "OneShotStrokes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace drumeval
{
double hitStart (const juce::AudioBuffer<float>& audio, double rate)
{
    // The threshold is a tenth of the loudest sample on any channel, so with a peak of 0.8 the
    // first sample reaching 0.08 counts; at 44100 Hz, index 441 gives 0.01 s. A silent buffer
    // returns 0 at sample 0.
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max (peak, audio.getMagnitude (ch, 0, audio.getNumSamples()));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            if (std::abs (audio.getSample (ch, i)) >= 0.1f * peak)
                return i / rate;
    return 0.0;
}

double secondStrokeMs (const juce::AudioBuffer<float>& audio, double rate, double start)
{
    constexpr double hopMs = 5.0, firstStrokeMs = 20.0, fewestApartMs = 45.0, quietBeforeMs = 30.0, lastMs = 400.0;
    constexpr double riseDb = 9.0, withinFirstDb = 12.0, overDecayDb = 6.0, decayFromMs = 10.0, decayEndsBeforeMs = 15.0,
                     decaySpanMs = 50.0;
    // At 48 kHz one hop is 240 samples, and it is never under 1 sample.
    const int hop = std::max (1, (int) std::lround (rate * hopMs * 0.001));
    const int first = (int) std::lround (start * rate);
    // The curve spans at most 80 hops (400 ms). If the start lies at or past the end, it has no
    // hops and gives 0.
    const int hops = std::min ((audio.getNumSamples() - first) / hop, (int) (lastMs / hopMs));
    if (hops <= 0)
        return 0.0;

    std::vector<double> levels ((size_t) hops, 0.0);
    // Two cascaded high-pass sections at 1 kHz give a steeper cut than one.
    const auto coefficients = juce::IIRCoefficients::makeHighPass (rate, 1000.0);
    juce::IIRFilter sections[2];
    for (auto& section : sections)
        section.setCoefficients (coefficients);
    for (int i = 0; i < hops * hop; ++i)
    {
        float mono = 0.0f;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            mono += audio.getSample (ch, first + i);
        const float high = sections[1].processSingleSampleRaw (sections[0].processSingleSampleRaw (mono));
        levels[(size_t) (i / hop)] += (double) high * high;
    }
    for (auto& level : levels)
        level = 10.0 * std::log10 (level / hop + 1.0e-20);

    const auto firstStrokeHops = (size_t) std::min (hops, (int) (firstStrokeMs / hopMs));
    const double firstStroke = *std::max_element (levels.begin(), levels.begin() + (std::ptrdiff_t) firstStrokeHops);
    const auto quietHops = (std::ptrdiff_t) (quietBeforeMs / hopMs);
    const auto decayFrom = levels.begin() + (std::ptrdiff_t) (decayFromMs / hopMs);
    const auto decayGapHops = (std::ptrdiff_t) (decayEndsBeforeMs / hopMs), decaySpanHops = (std::ptrdiff_t) (decaySpanMs / hopMs);
    // Checks start at hop 9 (45 ms). For k = 9 the quietest level comes from hops 3 to 8 and the
    // decay from hops 2 to 5; the −1000 used when the decay span is empty lets the decay test
    // pass. A match at k = 12 returns 60 ms.
    for (auto k = (std::ptrdiff_t) (fewestApartMs / hopMs); k < hops; ++k)
    {
        const double level = levels[(size_t) k];
        const auto quietest = *std::min_element (levels.begin() + std::max<std::ptrdiff_t> (0, k - quietHops), levels.begin() + k);
        const auto decayEnd = levels.begin() + (k - decayGapHops);
        const auto decayBegin = std::max (decayFrom, decayEnd - decaySpanHops);
        const double decay = decayEnd > decayBegin ? *std::max_element (decayBegin, decayEnd) : -1000.0;
        if (level >= quietest + riseDb && level >= firstStroke - withinFirstDb && level >= decay + overDecayDb)
            return (double) k * hopMs;
    }
    return 0.0;
}
} // namespace drumeval
