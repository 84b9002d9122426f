#include "BandAnalyser.h"

#include <algorithm>
#include <iterator>

namespace pliven
{
void BandAnalyser::prepare (double sampleRate)
{
    const double rate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 48000.0;
    constexpr double twoPi = 6.283185307179586;
    coefficient180 = (float) (1.0 - std::exp (-twoPi * 180.0 / rate));
    coefficient300 = (float) (1.0 - std::exp (-twoPi * 300.0 / rate));
    coefficient3000 = (float) (1.0 - std::exp (-twoPi * 3000.0 / rate));
    coefficient5000 = (float) (1.0 - std::exp (-twoPi * 5000.0 / rate));
    energyDecay = std::exp (-1.0 / (0.01 * rate));
    hop = (int32_t) std::clamp (std::trunc (0.002 * rate), 8.0, 1.0e8);
    lookBack = (int32_t) std::clamp (std::trunc (0.004 * rate), 0.0, 1.0e8);
    reset();
}

void BandAnalyser::reset()
{
    std::fill (std::begin (filterState), std::end (filterState), 0.0f);
    lowEnergy = midEnergy = highEnergy = 0.0;
    std::fill (std::begin (history), std::end (history), Energies {});
    historyIndex = 0;
    hopCounter = 0;
}

void BandAnalyser::flushTinyValues()
{
    for (auto& s : filterState)
        if (std::abs (s) < 1.0e-30f)
            s = 0.0f;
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

    if (! (total >= 1.0e-14))
        return 2;
    if (dl / total >= 0.5)
        return 1;
    if (dh / total >= 0.5)
        return dl / total < 0.25 ? 3 : 2;
    return 2;
}
} // namespace pliven
