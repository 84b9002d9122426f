#pragma once

#include "ShiftBankRenderer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pliven
{
struct SampleData;

/** One finished file load, waiting for the service routine to apply or drop it. */
struct LoadResult
{
    int32_t slot = 0;                   // 0..4
    int32_t generation = 0;             // the slot's generation when the load was started
    std::shared_ptr<SampleData> sample; // null when the load failed
    juce::String message;               // the decoder's text for the status line, may be empty
    // The sample's bank, rendering since the analysis was done; a result that is not applied
    // lets it go, which cancels the render.
    std::shared_ptr<ShiftBankRenderer::Handle> bank;
};

/** Where the load jobs leave their results. The processor and every queued job hold it by shared
    ownership, so a job that is still running while the processor is destroyed never touches
    freed memory. */
struct LoadInbox
{
    std::mutex mutex;                   // guards results
    std::vector<LoadResult> results;    // in the order the loads finished
    std::atomic<int32_t> pending { 0 }; // loads queued or running

    void add (LoadResult result)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        results.push_back (std::move (result));
    }

    std::vector<LoadResult> takeAll()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (results, {});
    }
};
} // namespace pliven
