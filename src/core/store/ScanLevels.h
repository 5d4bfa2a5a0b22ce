#pragma once

#include "ScanList.h"
#include "ScanPieces.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvalis {

// The smallest and largest sample of some scans; empty (min > max) over no scan.
struct ScanBounds {
    std::uint16_t min = 65535;
    std::uint16_t max = 0;

    bool Empty() const noexcept { return min > max; }
    void Add(const ScanBounds& other) noexcept
    {
        min = other.min < min ? other.min : min;
        max = other.max > max ? other.max : max;
    }
    friend bool operator==(const ScanBounds&, const ScanBounds&) = default;
};

// A min/max pyramid over a channel's scan records, so that the bounds of any run of
// scans cost a few dozen steps, however long the run. Level l holds one entry per
// whole group of 16^(l+1) scans (a trailing part group is read from the records), so
// all levels together hold at most a fifteenth as many entries as there are records.
// It summarises the first Covered() records only: whatever changes a record at or
// after scan k must first call Truncate(k), and Update brings it up to date again.
class ScanLevels {
public:
    static constexpr std::size_t kFactor = 16;

    ScanLevels() = default;
    ScanLevels(const ScanLevels&) = default;
    ScanLevels& operator=(const ScanLevels&) = default;
    // A moved-from pyramid covers nothing.
    ScanLevels(ScanLevels&& other) noexcept
        : levels_(std::move(other.levels_))
        , covered_(std::exchange(other.covered_, 0))
    {
        other.levels_.clear();
    }
    ScanLevels& operator=(ScanLevels&& other) noexcept
    {
        levels_ = std::move(other.levels_);
        covered_ = std::exchange(other.covered_, 0);
        other.levels_.clear();
        return *this;
    }

    // Scans summarised, from scan 0 on.
    std::size_t Covered() const noexcept { return covered_; }
    std::size_t LevelCount() const noexcept { return levels_.size(); }
    const std::vector<ScanBounds>& Level(std::size_t l) const noexcept { return levels_[l]; }
    // Bytes the entries hold.
    std::size_t Bytes() const noexcept;

    // Forgets every summary of scan k and later.
    void Truncate(std::size_t k) noexcept;
    void Clear() noexcept { Truncate(0); }
    // Summarises records [Covered(), count): only the entries from there on are computed,
    // on threads as `split` says. Raises std::bad_alloc; the levels then cover less, never
    // wrongly.
    void Update(const ScanRecord* records, std::size_t count,
                ScanSplit split = ScanSplit::Usable());
    // The scans' records changed from scan k on: Truncate(k), then Update. Without the
    // memory for it, the levels cover less and readers read more records.
    void RefreshFrom(const ScanList& scans, std::size_t k) noexcept;

    // The bounds of scans [first, end) of records 0 .. count - 1 (end clamped to count);
    // the levels serve only the scans they cover below count, the records the rest.
    ScanBounds Bounds(const ScanRecord* records, std::size_t count, std::size_t first,
                      std::size_t end) const noexcept;

private:
    std::vector<std::vector<ScanBounds>> levels_;
    std::size_t covered_ = 0;
};

// The bounds of records [first, end), read one by one.
ScanBounds RecordBounds(const ScanRecord* records, std::size_t first, std::size_t end) noexcept;

} // namespace orvalis
