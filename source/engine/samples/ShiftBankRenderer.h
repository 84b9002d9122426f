#pragma once

#include "SampleData.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pliven
{
/** Renders pitch-shift banks on threads of its own, after their samples already play: a copy
    of a 30 s loop costs about half a second of a core, so no load waits for its bank. Each copy
    goes into its sample's bank as soon as it is done. Of all the banks asked for, the nearest
    missing transposition is rendered first (every bank's +-1 before any bank's +-2), oldest
    request first among equals.

    One renderer serves every plug-in instance of a module (juce::SharedResourcePointer), so
    sessions with many instances never start more render threads than the machine has cores
    less one. Its threads start with the first request and end with the renderer, and run below
    normal priority: a bank starts as soon as its sample is analysed, and the load that goes on
    meanwhile (the FLAC copy, the hash, applying the sample to its layer) goes first. */
class ShiftBankRenderer
{
public:
    enum class Outcome
    {
        rendering,
        built,      // all fourteen copies are in the bank
        notWanted,  // a one-shot, an unpitched sample, or shorter than 64 frames or longer than 30 s
        failed,     // out of memory or no thread could be started: the bank stays as far as it got
        cancelled   // every handle was dropped before the bank was complete
    };

    struct Job;

    /** A bank being rendered. Dropping the last handle of a bank cancels its rendering: a copy
        under way stops within milliseconds. */
    class Handle
    {
    public:
        explicit Handle (std::shared_ptr<Job> job);
        ~Handle();
        Handle (const Handle&) = delete;
        Handle& operator= (const Handle&) = delete;

        /** The sample this bank belongs to. */
        const SampleData* sample() const noexcept;
        Outcome outcome() const;
        /** Blocks until the render has ended (built, failed or cancelled). */
        Outcome wait() const;

    private:
        std::shared_ptr<Job> job;
    };

    /** `tasks` copies render at once: by default the machine's cores less one, 1 to 14. */
    explicit ShiftBankRenderer (int tasks = defaultTasks());
    ~ShiftBankRenderer();

    /** Starts rendering the copies the sample's bank lacks, or joins the render of that bank that
        is already running. Any thread. */
    std::shared_ptr<Handle> render (std::shared_ptr<SampleData> sample);

    /** True while no copy is being rendered or waits to be. */
    bool isIdle() const;

    int taskCount() const noexcept { return tasks; }
    static int defaultTasks() noexcept;

private:
    /** The next copy to render: the nearest missing transposition of the oldest bank that has
        one. Clears away the banks whose rendering has ended. Called under the mutex. */
    bool nextCopy (std::shared_ptr<Job>& job, int& index);
    void finishIfDone (Job& job);
    /** The handle of a render of this sample's bank that is running. Called under the mutex. */
    std::shared_ptr<Handle> runningHandle (const SampleData& sample) const;
    void work();
    void startThreads();

    const int tasks;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::shared_ptr<Job>> jobs;       // in the order they were asked for
    std::vector<std::thread> threads;
    int rendering = 0;                            // copies under way
    bool stopping = false;

    ShiftBankRenderer (const ShiftBankRenderer&) = delete;
    ShiftBankRenderer& operator= (const ShiftBankRenderer&) = delete;
};
} // namespace pliven
