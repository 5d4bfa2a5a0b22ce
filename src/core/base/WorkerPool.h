#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvalis {

// The threads this process may use: ORVALIS_THREADS when it is a whole number from 1
// on, else the cores the process may run on (its affinity mask, so that taskset and a
// cgroup's cpuset count), at least 1 and at most kMostThreads: each thread of a load may
// hold 8 MB of a channel opened ahead.
constexpr std::size_t kMostThreads = 256;
std::size_t UsableThreads() noexcept;

// Helper threads for the thread that owns the pool: jobs are queued and run on them in
// the order given (urgent ones first). A job nobody has taken yet when its owner waits
// for it runs on the owner's thread, so a pool of no helpers, or one whose threads
// could not be had, still does every job. A thread starts when a job finds none idle,
// and all end at Stop, so none outlives the work it was started for.
class WorkerPool {
    struct State;

public:
    // A job given to the pool: its owner waits for it, or takes it back before it runs.
    class Job {
    public:
        Job() = default;
        bool Valid() const noexcept { return state_ != nullptr; }
        // Runs the job here when no thread has taken it yet, else waits for it; then
        // rethrows what it threw. Leaves the job invalid.
        void Wait();
        // True once the job has ended; waits up to timeout for that. Never runs it here.
        bool WaitFor(std::chrono::milliseconds timeout);
        // Takes the job back when no thread has taken it yet: true, and it never runs.
        bool Withdraw() noexcept;
        // Takes it back or waits for it, whatever it threw. Leaves the job invalid.
        void Finish() noexcept;

    private:
        friend class WorkerPool;
        Job(WorkerPool* pool, std::shared_ptr<State> state) : pool_(pool), state_(std::move(state))
        {
        }
        WorkerPool* pool_ = nullptr; // none: the job runs when waited for
        std::shared_ptr<State> state_;
    };

    // Finishes every job of `jobs` when it goes, however the frame holding both ends, so
    // that no job is left reading what that frame holds.
    class FinishOnExit {
    public:
        explicit FinishOnExit(std::vector<Job>& jobs) noexcept : jobs_(jobs) {}
        ~FinishOnExit();
        FinishOnExit(const FinishOnExit&) = delete;
        FinishOnExit& operator=(const FinishOnExit&) = delete;

    private:
        std::vector<Job>& jobs_;
    };

    // helpers: the threads beside the owner's (UsableThreads() - 1 for a load).
    explicit WorkerPool(std::size_t helpers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t Helpers() const noexcept { return helpers_; }

    // Queues work; urgent work is taken before any other queued. Without a pool (pool
    // null) the job runs when it is waited for.
    static Job Submit(WorkerPool* pool, std::function<void()> work, bool urgent = false);

    // Runs an urgent job that no thread has taken yet on the calling thread, which would
    // otherwise only wait; false when there was none.
    bool RunUrgent();

    // Waits for the queued and running jobs and ends the threads; the next Submit starts
    // them again.
    void Stop() noexcept;

private:
    enum class Phase { Queued, Running, Done };
    struct State {
        std::function<void()> work;
        Phase phase = Phase::Queued;
        std::exception_ptr error;
    };

    static void Run(State& state) noexcept;
    // Runs the first job of `from` without the lock (held when called and on return).
    void RunFront(std::deque<std::shared_ptr<State>>& from, std::unique_lock<std::mutex>& lock);
    void StartThreads();
    void Serve();
    bool Unqueue(const std::shared_ptr<State>& state);

    const std::size_t helpers_;
    std::mutex mutex_;
    std::condition_variable work_; // a job was queued, or the threads are to end
    std::condition_variable done_; // a job ended
    std::deque<std::shared_ptr<State>> urgent_;
    std::deque<std::shared_ptr<State>> queued_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0; // threads waiting for a job
    bool stopping_ = false;
};

} // namespace orvalis
