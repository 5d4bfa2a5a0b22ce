/*
 * Cuts a range of scans into nearly equal consecutive pieces and runs a function once for each
 * piece number, in parallel when there are several. Pieces weighs the work against the cost of
 * starting helpers, and its count can serve both as the n of PieceOf and as the count for
 * RunPieces. RunPieces builds a pool for the one call, so no thread remains after it.
 */
#include "ScanPieces.h"

#include "WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace orvalis {

ScanSplit ScanSplit::Usable() noexcept
{
    return {UsableThreads(), kLeastScans, kStartScans};
}

std::size_t ScanSplit::Pieces(std::size_t scans) const noexcept
{
    if (scans <= leastScans || threads <= 1)
        return 1;
    const std::size_t most = std::min(threads, scans);
    if (startScans == 0)
        return most;
    const auto best = static_cast<std::size_t>(
        std::sqrt(static_cast<double>(scans) / static_cast<double>(startScans)));
    // The root is cut to a whole number: 4,000,000 scans over 131,072 is about 30.5, whose root
    // 5.5 gives 5 pieces with 8 threads, but 4 with 4.
    return std::clamp<std::size_t>(best, 2, most);
}

ScanPiece PieceOf(std::size_t first, std::size_t end, std::size_t i, std::size_t n) noexcept
{
    const std::size_t length = end - first;
    const std::size_t base = length / n;
    const std::size_t extra = length % n; // the first `extra` pieces hold one scan more
    const std::size_t start = first + i * base + std::min(i, extra);
    // Ten scans from 0 in 3 pieces have base 3 and extra 1, giving [0, 4), [4, 7) and [7, 10). n
    // must not be 0.
    return {start, start + base + (i < extra ? 1 : 0)};
}

void RunPieces(std::size_t pieces, const std::function<void(std::size_t)>& work)
{
    if (pieces <= 1) {
        work(0);
        return;
    }
    WorkerPool pool(pieces - 1);
    std::vector<WorkerPool::Job> jobs;
    // Declared after pool and jobs, so it goes before them: even when a Submit throws, no helper
    // is left using work, which the jobs hold by reference.
    const WorkerPool::FinishOnExit finishAll(jobs);
    jobs.reserve(pieces - 1);
    for (std::size_t i = 1; i < pieces; ++i)
        jobs.push_back(WorkerPool::Submit(&pool, [&work, i] { work(i); }));
    // Kept until the other pieces have ended. Waiting in piece order makes the lowest piece's
    // error win, whichever was thrown earliest.
    std::exception_ptr first;
    try {
        work(0);
    } catch (...) {
        first = std::current_exception();
    }
    for (WorkerPool::Job& job : jobs) {
        try {
            job.Wait();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace orvalis
