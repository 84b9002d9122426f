// A file load on the pool: it leaves the analysed sample at once, without waiting for its
// pitch-shift bank (which renders while the sample already plays), and a job asked to exit
// leaves no result.

#include "LoadJob.h"
#include "SampleData.h"
#include "ScopedConfigHome.h"
#include "ShiftBank.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace loadjobtest
{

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

    /** Runs one load of `file` into slot 2 as load 1, the job asked to exit first or not;
        returns what it left in the inbox. */
    std::vector<pliven::LoadResult> run (const juce::File& file, bool exitFirst)
    {
        inbox->pending.fetch_add (1);
        pliven::LoadJob job ({ 2, 1, file, nullptr, 120.0 }, cache, inbox);
        if (exitFirst)
            job.signalJobShouldExit();
        job.runJob();
        return inbox->takeAll();
    }
};
} // namespace

TEST (LoadJob, ALoadLeavesItsSampleWithoutWaitingForTheBankAndAnExitLeavesNone)
{
    pliventest::ScopedConfigHome config;
    const auto file = writeTonalLoop (config.folder());

    struct Case { const char* label; bool exitFirst; size_t results; };
    for (const auto& c : { Case { "a load", false, 1 }, Case { "asked to exit", true, 0 } })
    {
        Job job;
        const auto results = job.run (file, c.exitFirst);
        ASSERT_EQ (results.size(), c.results) << c.label;
        EXPECT_EQ (job.inbox->pending.load(), 0) << c.label;
        if (c.results == 0)
            continue;
        const auto& sample = results[0].sample;
        ASSERT_NE (sample, nullptr) << c.label;
        EXPECT_EQ (results[0].generation, 1);
        EXPECT_TRUE (pliven::wantsShiftBank (*sample));
        EXPECT_EQ (sample->shiftBank.count(), 0) << "the bank renders once the sample plays";
    }
}

} // namespace loadjobtest
