#include "BandAnalyser.h"

#include <algorithm>
#include <iterator>

namespace pliven
{
void BandAnalyser::prepare (double sampleRate)
{
    const double rate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 48000.0;
    for (auto& f : lowPass)
        f = Biquad::lowPass (lowTop, rate);
    for (auto& f : midHighPass)
        f = Biquad::highPass (lowTop, rate);
    for (auto& f : midLowPass)
        f = Biquad::lowPass (midTop, rate);
    for (auto& f : highHighPass)
        f = Biquad::highPass (midTop, rate);
    highLowPass = Biquad::lowPass (highTop, rate);
    energyDecay = std::exp (-1.0 / (0.01 * rate));
    hop = (int32_t) std::clamp (std::trunc (0.002 * rate), 8.0, 1.0e8);
    lookBack = (int32_t) std::clamp (std::trunc (0.004 * rate), 0.0, 1.0e8);
    reset();
}

void BandAnalyser::reset()
{
    for (auto* filters : { lowPass, midHighPass, midLowPass, highHighPass })
        for (int k = 0; k < 2; ++k)
            filters[k].clear();
    highLowPass.clear();
    lowEnergy = midEnergy = highEnergy = 0.0;
    std::fill (std::begin (history), std::end (history), Energies {});
    historyIndex = 0;
    hopCounter = 0;
}

void BandAnalyser::flushTinyValues()
{
    for (auto* e : { &lowEnergy, &midEnergy, &highEnergy })
        if (*e < 1.0e-30)
            *e = 0.0;
}

int BandAnalyser::classify (int samplesAgo) const
{
    const int64_t k = ((int64_t) std::max (0, samplesAgo) + lookBack) / std::max (1, hop);
    const int n = (int) std::clamp<int64_t> (k + 1, 1, historySize - 1);
    const Energies& reference = history[(historyIndex - n) & (historySize - 1)];

    const double dl = std::max (0.0, lowEnergy - reference.low);
    const double dm = std::max (0.0, midEnergy - reference.mid);
    const double dh = std::max (0.0, highEnergy - reference.high);
    const double total = dl + dm + dh;

    // A kick puts at least half of its rise below 150 Hz. Otherwise the hit is high when its
    // rise above 5 kHz reaches 0.6 of its rise between 150 Hz and 5 kHz: a hat or a shaker,
    // not a snare or a clap, whose body and noise sit mostly below 5 kHz. Many recorded hats
    // carry a good share of their first milliseconds between 300 Hz and 1 kHz, and a hat struck
    // while the last one still rings shows less of its rise above 5 kHz, so high does not need
    // the larger share.
    if (! (total >= 1.0e-14))
        return 2;
    if (dl / total >= 0.5)
        return 1;
    return dh >= 0.6 * dm ? 3 : 2;
}
} // namespace pliven
