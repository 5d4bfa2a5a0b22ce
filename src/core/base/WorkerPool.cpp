/*
 * Decides how many threads to use and runs queued jobs on helper threads, with the owner's thread
 * as a fallback. Submit puts a job's shared state in one of two queues, and Serve takes it from
 * there through RunFront. Wait either pulls the job out of its queue and runs it, or sleeps until
 * a helper reports it done. One mutex guards the queues and the idle and stopping state, and is
 * released while a job runs. What a job throws stays in its state until Wait rethrows it.
 */
#include "WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace orvalis {

std::size_t UsableThreads() noexcept
{
    if (const char* text = std::getenv("ORVALIS_THREADS")) {
        std::size_t n = 0;
        const char* const end = text + std::strlen(text);
        const auto [at, error] = std::from_chars(text, end, n);
        // The whole text must be the number: "8x", "0" or a value too large for size_t falls
        // through to the affinity mask, while "1000" gives 256.
        if (error == std::errc() && at == end && n >= 1)
            return std::min(n, kMostThreads);
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return std::min(static_cast<std::size_t>(CPU_COUNT(&cores)), kMostThreads);
    // hardware_concurrency may return 0 when it cannot tell, which becomes 1.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
}

WorkerPool::WorkerPool(std::size_t helpers) : helpers_(helpers) {}

WorkerPool::~WorkerPool()
{
    Stop();
}

void WorkerPool::Run(State& state) noexcept
{
    try {
        state.work();
    } catch (...) {
        state.error = std::current_exception();
    }
    // Drops the work and what it captured before the job is marked done, so an owner that has
    // waited can count on the captures being gone.
    state.work = nullptr;
}

WorkerPool::Job WorkerPool::Submit(WorkerPool* pool, std::function<void()> work, bool urgent)
{
    auto state = std::make_shared<State>();
    state->work = std::move(work);
    if (!pool || pool->helpers_ == 0)
        return Job(nullptr, std::move(state));
    {
        const std::lock_guard lock(pool->mutex_);
        (urgent ? pool->urgent_ : pool->queued_).push_back(state);
        pool->StartThreads();
    }
    pool->work_.notify_one();
    return Job(pool, std::move(state));
}

// Called with the lock held: a thread more for a job that no idle one will take, up to
// the helpers. A thread that cannot be had leaves its jobs to their owners.
void WorkerPool::StartThreads()
{
    // Lets a pool be used again after Stop; otherwise a new thread would end as soon as the queues
    // were empty.
    stopping_ = false;
    // Compared with all queued jobs, since a thread that was notified but has not woken yet still
    // counts as idle: with one idle and two jobs queued, another thread starts.
    if (idle_ >= urgent_.size() + queued_.size() || threads_.size() >= helpers_)
        return;
    try {
        threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
    }
}

void WorkerPool::RunFront(std::deque<std::shared_ptr<State>>& from,
                          std::unique_lock<std::mutex>& lock)
{
    const std::shared_ptr<State> state = std::move(from.front());
    from.pop_front();
    // From here Unqueue refuses the job, so its owner waits instead of running it a second time.
    state->phase = Phase::Running;
    lock.unlock();
    Run(*state);
    lock.lock();
    state->phase = Phase::Done;
    // Owners of different jobs may be waiting on done_, so waking just one could wake the wrong
    // one.
    done_.notify_all();
}

void WorkerPool::Serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        work_.wait(lock, [this] { return stopping_ || !urgent_.empty() || !queued_.empty(); });
        --idle_;
        auto& from = !urgent_.empty() ? urgent_ : queued_;
        // Checked after the queues rather than on stopping_ alone, so that jobs still queued at a
        // Stop are run first.
        if (from.empty())
            return; // stopping, and nothing left to do
        RunFront(from, lock);
    }
}

bool WorkerPool::RunUrgent()
{
    std::unique_lock lock(mutex_);
    if (urgent_.empty())
        return false;
    RunFront(urgent_, lock);
    return true;
}

void WorkerPool::Stop() noexcept
{
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Taken out under the lock but joined without it, because a helper needs the mutex to
        // finish its jobs and leave Serve.
        threads.swap(threads_);
    }
    work_.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

// Called with the lock held.
bool WorkerPool::Unqueue(const std::shared_ptr<State>& state)
{
    if (state->phase != Phase::Queued)
        return false;
    for (auto* queue : {&urgent_, &queued_}) {
        const auto at = std::find(queue->begin(), queue->end(), state);
        if (at != queue->end()) {
            queue->erase(at);
            return true;
        }
    }
    return false;
}

void WorkerPool::Job::Wait()
{
    // Emptied first, so that the job is invalid afterwards even when its error is rethrown.
    const std::shared_ptr<State> state = std::move(state_);
    WorkerPool* const pool = pool_;
    pool_ = nullptr;
    bool here = pool == nullptr;
    if (pool) {
        std::unique_lock lock(pool->mutex_);
        // Decided under the lock: either the job leaves the queue and runs here, or a helper has
        // it, so it runs just once.
        here = pool->Unqueue(state);
        if (!here)
            pool->done_.wait(lock, [&] { return state->phase == Phase::Done; });
    }
    if (here) {
        Run(*state);
        state->phase = Phase::Done;
    }
    if (state->error)
        std::rethrow_exception(state->error);
}

bool WorkerPool::Job::WaitFor(std::chrono::milliseconds timeout)
{
    // A job without a pool runs only in Wait, so waiting for it here would gain nothing.
    if (!pool_)
        return false;
    std::unique_lock lock(pool_->mutex_);
    return pool_->done_.wait_for(lock, timeout, [&] { return state_->phase == Phase::Done; });
}

bool WorkerPool::Job::Withdraw() noexcept
{
    if (!state_)
        return false;
    bool taken = !pool_ && state_->phase == Phase::Queued;
    if (pool_) {
        const std::lock_guard lock(pool_->mutex_);
        taken = pool_->Unqueue(state_);
    }
    if (taken) {
        state_.reset();
        pool_ = nullptr;
    }
    return taken;
}

WorkerPool::FinishOnExit::~FinishOnExit()
{
    for (Job& job : jobs_)
        job.Finish();
}

void WorkerPool::Job::Finish() noexcept
{
    // When Withdraw fails, the job is running or done, so what remains is to wait for its end; its
    // error is dropped with the state.
    if (!state_ || Withdraw())
        return;
    const std::shared_ptr<State> state = std::move(state_);
    if (pool_) {
        std::unique_lock lock(pool_->mutex_);
        pool_->done_.wait(lock, [&] { return state->phase == Phase::Done; });
    }
    pool_ = nullptr;
}

} // namespace orvalis
