/*
 * Keeps weak references to decoded samples under keys built from hash and rounded rate, so a
 * lookup returns a sample only while something else still owns it. Insert keys each sample by its
 * own rate, then prunes expired entries, so stale keys linger only until the next insert.
 */
#include "SampleCache.h"

#include "SampleData.h"

#include <cmath>

namespace pliven
{
juce::String SampleCache::keyFor (const juce::String& hash, double rate)
{
    // E.g. 47999.6 and 48000.4 share the key hash@48000; a NaN or infinite rate uses @0.
    const double whole = std::isfinite (rate) ? std::nearbyint (rate) : 0.0; // halves to even
    return hash + "@" + juce::String ((juce::int64) whole);
}

std::shared_ptr<SampleData> SampleCache::lookup (const juce::String& hash) const
{
    return lookup (hash, rate());
}

std::shared_ptr<SampleData> SampleCache::lookup (const juce::String& hash, double atRate) const
{
    if (hash.isEmpty())
        return {};

    const auto key = keyFor (hash, atRate);
    const std::lock_guard<std::mutex> lock (mutex);
    const auto found = entries.find (key);
    // An expired entry returns null here but stays in the map until the next insert sweeps it.
    return found != entries.end() ? found->second.lock() : nullptr;
}

void SampleCache::insert (const std::shared_ptr<SampleData>& sample)
{
    if (sample == nullptr || sample->hash.isEmpty())
        return;

    const auto key = keyFor (sample->hash, sample->rate);
    const std::lock_guard<std::mutex> lock (mutex);
    // Replaces any earlier sample under the same key.
    entries[key] = sample;

    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.expired() ? entries.erase (it) : std::next (it);
}

int SampleCache::size() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) entries.size();
}
} // namespace pliven
