#pragma once

#include <cstddef>
#include <functional>

namespace orvalis {

// How a reader of many scans (statistics, find, the min/max levels) shares them out: more
// than leastScans are cut into pieces, at most one per thread; fewer are read on the
// calling thread and start none. Each piece costs the calling thread about what reading
// startScans scans does (a helper's start and its hand-back), so n pieces of S scans
// take about S / n + n startScans: sqrt(S / startScans) pieces is the least of that.
struct ScanSplit {
    static constexpr std::size_t kLeastScans = 1'000'000;
    static constexpr std::size_t kStartScans = 128 * 1024;

    std::size_t threads = 1;
    std::size_t leastScans = kLeastScans;
    std::size_t startScans = kStartScans; // 0: a piece per thread

    // UsableThreads() and the rule above.
    static ScanSplit Usable() noexcept;
    // The pieces `scans` scans are cut into: 1 up to leastScans, else sqrt(scans /
    // startScans), at least 2 and at most `threads` (and `scans`).
    std::size_t Pieces(std::size_t scans) const noexcept;
};

// Piece i of n of [first, end): consecutive and in order, their lengths differing by at
// most one scan.
struct ScanPiece {
    std::size_t first = 0;
    std::size_t end = 0;
};
ScanPiece PieceOf(std::size_t first, std::size_t end, std::size_t i, std::size_t n) noexcept;

// Runs work(i) for every piece i < pieces and returns when all have ended: piece 0 on the
// calling thread, the others on a pool's helpers (any no thread could take runs here).
// What the first piece in order threw is thrown again.
void RunPieces(std::size_t pieces, const std::function<void(std::size_t)>& work);

} // namespace orvalis
