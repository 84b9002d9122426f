#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace pliven
{
struct SampleData;

/** Decoded samples by identity: the sample's hash, "@", and its rate as a whole number.
    It holds only weak references, so it never keeps a sample alive; a sample lives as long as a
    layer, a snapshot, an undo step, a pending load or the editor holds it.

    The cache is shared by the processor and its load jobs (each job holds it by shared
    ownership), so it guards itself with a mutex of its own that is never held while any other
    lock is taken. It also carries the rate the processor is currently prepared for, so a job
    running on a pool thread can read it without touching the processor. */
class SampleCache
{
public:
    /** The key of a hash at a rate: hash + "@" + the rate rounded to a whole number (halves to even). */
    static juce::String keyFor (const juce::String& hash, double rate);

    /** The live sample cached under hash at the current rate; null for an empty hash, a miss
        or an expired entry. */
    std::shared_ptr<SampleData> lookup (const juce::String& hash) const;

    /** The same at a given rate. */
    std::shared_ptr<SampleData> lookup (const juce::String& hash, double rate) const;

    /** Enters a sample under its own hash and rate (null samples and empty hashes are ignored),
        then sweeps every expired entry. */
    void insert (const std::shared_ptr<SampleData>& sample);

    /** Entries in the map, expired ones included (for tests). */
    int size() const;

    void setRate (double newRate) noexcept { currentRate.store (newRate); }
    double rate() const noexcept { return currentRate.load(); }

private:
    mutable std::mutex mutex;
    std::map<juce::String, std::weak_ptr<SampleData>> entries;
    std::atomic<double> currentRate { 48000.0 };
};
} // namespace pliven
