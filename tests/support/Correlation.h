#pragma once

#include <cmath>

namespace pliventest
{
/** The normalised cross-correlation of two runs of n samples at lag 0: 1 when one is the other
    scaled, 0 when they have nothing in common. */
template <typename A, typename B>
double normalisedCorrelation (A&& a, B&& b, int n)
{
    double cross = 0.0, aEnergy = 0.0, bEnergy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = a (i), y = b (i);
        cross += x * y;
        aEnergy += x * x;
        bEnergy += y * y;
    }
    return aEnergy > 0.0 && bEnergy > 0.0 ? cross / std::sqrt (aEnergy * bEnergy) : 0.0;
}
} // namespace pliventest
