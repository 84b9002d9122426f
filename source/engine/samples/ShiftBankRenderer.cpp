/*
 * Renders pitch-shift banks in the background, one Job per bank, shared by every Handle that asked
 * for it. Each worker thread takes the next copy under the mutex (nextCopy), renders it without
 * the lock, publishes it straight into the sample's bank, and then updates the job's counters and
 * reports an outcome once nothing of the job remains. The last Handle's destructor sets the job's
 * cancelled flag, which stops the copy under way and, on the next look, removes the job. Outcomes
 * live under each job's own outcomeMutex, so wait() never holds the renderer's mutex.
 */
#include "ShiftBankRenderer.h"

#include "BackgroundPriority.h"
#include "ShiftBank.h"

#include <algorithm>
#include <chrono>

namespace pliven
{
struct ShiftBankRenderer::Job
{
    std::shared_ptr<SampleData> sample;
    std::vector<float> mono;            // the mix a mono bank renders; empty for a stereo bank
    std::weak_ptr<Handle> handle;       // the handle every request for this bank shares
    std::atomic<bool> cancelled { false };

    // Guarded by the renderer's mutex.
    size_t nextRank = 0;                // position in shiftRenderOrder of the next copy to start
    int running = 0;                    // copies of this bank under way
    bool failed = false;

    mutable std::mutex outcomeMutex;
    mutable std::condition_variable ended;
    Outcome outcome = Outcome::rendering;

    // A job has work while it has not failed or been cancelled and ranks of shiftRenderOrder
    // remain; copies already started do not count.
    bool hasWork() const noexcept { return ! failed && ! cancelled.load() && nextRank < shiftRenderOrder.size(); }

    void finish (Outcome o)
    {
        {
            const std::lock_guard<std::mutex> lock (outcomeMutex);
            outcome = o;
        }
        ended.notify_all();
    }
};

ShiftBankRenderer::Handle::Handle (std::shared_ptr<Job> j) : job (std::move (j)) {}

ShiftBankRenderer::Handle::~Handle()
{
    // Only the last handle's destruction reaches here, because every request for the bank shares
    // this one Handle.
    job->cancelled = true;
}

const SampleData* ShiftBankRenderer::Handle::sample() const noexcept
{
    return job->sample.get();
}

ShiftBankRenderer::Outcome ShiftBankRenderer::Handle::outcome() const
{
    const std::lock_guard<std::mutex> lock (job->outcomeMutex);
    return job->outcome;
}

ShiftBankRenderer::Outcome ShiftBankRenderer::Handle::wait() const
{
    std::unique_lock<std::mutex> lock (job->outcomeMutex);
    job->ended.wait (lock, [this] { return job->outcome != Outcome::rendering; });
    return job->outcome;
}

//==============================================================================
int ShiftBankRenderer::defaultTasks() noexcept
{
    // hardware_concurrency may report 0, which makes -1 here; the clamp then gives 1.
    return std::clamp ((int) std::thread::hardware_concurrency() - 1, 1, 14);
}

ShiftBankRenderer::ShiftBankRenderer (int taskCount) : tasks (std::clamp (taskCount, 1, 14)) {}

ShiftBankRenderer::~ShiftBankRenderer()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        // Cancelling under the lock makes copies under way stop soon, so the joins below do not
        // wait for whole renders. Jobs still listed afterwards are marked cancelled, which wakes
        // any wait().
        for (auto& job : jobs)
            job->cancelled = true;
    }
    wake.notify_all();
    for (auto& t : threads)
        t.join();
    for (auto& job : jobs)
        job->finish (Outcome::cancelled);
}

std::shared_ptr<ShiftBankRenderer::Handle> ShiftBankRenderer::render (std::shared_ptr<SampleData> sample)
{
    if (sample == nullptr)
        return nullptr;

    auto job = std::make_shared<Job>();
    job->sample = sample;
    auto handle = std::make_shared<Handle> (job);
    if (! wantsShiftBank (*sample))
    {
        job->finish (Outcome::notWanted);
        return handle;
    }
    // A bank that already holds every copy is reported built without a job entering the queue.
    if (sample->shiftBank.complete())
    {
        job->finish (Outcome::built);
        return handle;
    }

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // This first check skips building the mono mix when the bank is already rendering. The
        // second check below repeats it under the same lock as the push, because another thread
        // may have queued this sample in between.
        if (auto running = runningHandle (*sample))
            return running;
    }

    try
    {
        if (! wantsStereoBank (*sample))
            job->mono = monoMix (*sample);
    }
    catch (const std::bad_alloc&)
    {
        job->finish (Outcome::failed);
        return handle;
    }
    // The weak handle is set before the job is listed, so runningHandle can hand it to later
    // requests. Once every handle is gone, the lock there fails and a new request starts a fresh
    // job.
    job->handle = handle;

    {
        // A load thread and the service routine may ask for the same bank at once.
        const std::lock_guard<std::mutex> lock (mutex);
        if (auto running = runningHandle (*sample))
            return running;
        jobs.push_back (job);
        startThreads();
        // Without any thread the job could never run, so it is taken back and reported failed.
        if (threads.empty())
        {
            jobs.pop_back();
            job->finish (Outcome::failed);
            return handle;
        }
    }
    wake.notify_all();
    return handle;
}

std::shared_ptr<ShiftBankRenderer::Handle> ShiftBankRenderer::runningHandle (const SampleData& sample) const
{
    for (const auto& running : jobs)
        if (running->sample.get() == &sample && ! running->cancelled.load())
            if (auto shared = running->handle.lock())
                return shared;
    return nullptr;
}

void ShiftBankRenderer::startThreads()
{
    try
    {
        while ((int) threads.size() < tasks)
            threads.emplace_back ([this] { work(); });
    }
    catch (const std::system_error&)
    {
        // Fewer threads render the banks more slowly; none at all fails them (see render).
    }
}

bool ShiftBankRenderer::isIdle() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (rendering > 0)
        return false;
    // A job can still have ranks left even when no copy is under way, so both counts are checked.
    return std::none_of (jobs.begin(), jobs.end(), [] (const auto& job) { return job->hasWork(); });
}

void ShiftBankRenderer::finishIfDone (Job& job)
{
    // The outcome waits until every copy of the job that is under way has returned, so built,
    // failed or cancelled is reported only after the bank stops changing.
    if (job.running > 0 || job.hasWork())
        return;
    if (job.failed)
        job.finish (Outcome::failed);
    else if (job.sample->shiftBank.complete())
        job.finish (Outcome::built);
    else
        job.finish (Outcome::cancelled);
}

bool ShiftBankRenderer::nextCopy (std::shared_ptr<Job>& chosen, int& index)
{
    for (auto& job : jobs)
    {
        // Ranks whose copy is already in the bank are skipped, so a bank that was partly rendered
        // earlier resumes at its first missing copy.
        while (job->hasWork() && job->sample->shiftBank.copy (shiftRenderOrder[job->nextRank]) != nullptr)
            ++job->nextRank;
        finishIfDone (*job);
    }
    // Jobs that have ended and have no copy under way are dropped here, which releases their
    // samples.
    jobs.erase (std::remove_if (jobs.begin(), jobs.end(), [] (const auto& job)
                                { return job->running == 0 && ! job->hasWork(); }),
                jobs.end());

    // Nearest transposition first across all banks; the oldest bank among equals.
    Job* best = nullptr;
    // A strictly smaller rank wins, so among equal ranks the job listed first wins. For example, a
    // bank at rank 2 waits while a newer bank at rank 0 takes its +1.
    for (auto& job : jobs)
        if (job->hasWork() && (best == nullptr || job->nextRank < best->nextRank))
            best = job.get();
    if (best == nullptr)
        return false;

    for (auto& job : jobs)
        if (job.get() == best)
            chosen = job;
    index = shiftRenderOrder[best->nextRank++];
    // Both counters rise before the lock is released, so isIdle and finishIfDone see the copy as
    // under way until work() lowers them.
    ++best->running;
    ++rendering;
    return true;
}

void ShiftBankRenderer::work()
{
    lowerCurrentThreadPriority();
    for (;;)
    {
        std::shared_ptr<Job> job;
        int index = 0;
        {
            std::unique_lock<std::mutex> lock (mutex);
            // A bank cancelled while it waited is cleared away (and its sample let go) on the
            // next look, at the latest a quarter of a second later.
            while (! stopping && ! nextCopy (job, index))
                wake.wait_for (lock, std::chrono::milliseconds (250));
            if (stopping)
                return;
        }

        bool failed = false;
        try
        {
            if (auto copy = renderShift (*job->sample, job->mono, index, job->cancelled))
                job->sample->shiftBank.publish (index, std::move (copy));
        }
        catch (...)
        {
            // Any exception marks the whole job failed. Its remaining ranks are not started, and
            // copies already published stay in the bank.
            failed = true;
        }

        {
            const std::lock_guard<std::mutex> lock (mutex);
            --rendering;
            --job->running;
            job->failed = job->failed || failed;
            finishIfDone (*job);
        }
        wake.notify_all();
    }
}
} // namespace pliven
