// A file load on the pool: it leaves a sample with its pitch-shift bank, and a load that a
// newer load into the same slot has overtaken, or that is asked to exit, stops building the
// bank and leaves no sample.

#include "LoadJob.h"
#include "SampleData.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::File writeTonalLoop (const juce::File& folder)
{
    juce::AudioBuffer<float> tone (1, 96000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, (float) (0.4 * std::sin (2.0 * M_PI * 220.0 * i / 48000.0)));
    const auto file = folder.getChildFile ("loop.wav");
    EXPECT_TRUE (pliventest::writeFloatWav (file, tone, 48000.0));
    return file;
}

struct Job
{
    std::shared_ptr<pliven::SampleCache> cache = std::make_shared<pliven::SampleCache>();
    std::shared_ptr<pliven::LoadInbox> inbox = std::make_shared<pliven::LoadInbox>();

    /** Runs one load of `file` into slot 2 as load `generation`, the slot's newest load being
        `newest`; returns what it left in the inbox. */
    std::vector<pliven::LoadResult> run (const juce::File& file, int generation, int newest)
    {
        inbox->newestLoad[2].store (newest);
        inbox->pending.fetch_add (1);
        pliven::LoadJob job ({ 2, generation, file, nullptr, 120.0, nullptr }, cache, inbox);
        job.runJob();
        return inbox->takeAll();
    }
};
} // namespace

TEST (LoadJob, ALoadLeavesTheSampleWithItsBankAndAnOvertakenLoadLeavesNone)
{
    pliventest::ScopedConfigHome config;
    const auto file = writeTonalLoop (config.folder());

    struct Case { const char* label; int newest; bool sample; };
    for (const auto& c : { Case { "newest load", 1, true }, Case { "overtaken by load 2", 2, false } })
    {
        Job job;
        const auto results = job.run (file, 1, c.newest);
        ASSERT_EQ (results.size(), 1u) << c.label;
        EXPECT_EQ (results[0].generation, 1) << c.label;
        EXPECT_EQ (results[0].sample != nullptr, c.sample) << c.label;
        if (results[0].sample != nullptr)
        {
            EXPECT_FALSE (results[0].sample->shiftBank[0].empty()) << c.label;
        }
    }
}
