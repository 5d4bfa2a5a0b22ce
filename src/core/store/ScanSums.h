#pragma once

#include "ScanList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvalis {

// The sum and the sum of squares of one scan's samples.
struct ScanSum {
    std::uint32_t sum = 0;     // at most 256 x 65535
    std::uint64_t squares = 0; // at most 256 x 65535^2
};

// The sum of `count` (at most kScanLength) samples and of their squares.
ScanSum SumOfScan(const std::uint16_t* samples, std::size_t count) noexcept;

// The same and the samples' bounds, in one pass (count > 0).
struct ScanMeasure {
    std::uint16_t min = 65535;
    std::uint16_t max = 0;
    ScanSum sum;
};
ScanMeasure MeasureScan(const std::uint16_t* samples, std::size_t count) noexcept;

// Sigma v and Sigma v^2 of each scan of a channel, kept beside its scan records (12 bytes a
// scan, 0.05 bytes a sample). Made where the records are made; they cover the first
// Covered() scans, whose records are finished and whose sums are those of the channel's
// Samples. A load that failed, or one under way, covers fewer scans than the channel
// holds: readers take the samples of the others.
class ScanSums {
public:
    std::size_t Covered() const noexcept { return covered_; }
    ScanSum At(std::size_t k) const noexcept { return {sums_[k], squares_[k]}; }

    // Room for `scans`, none covered; what it holds is written before it is covered.
    void Reset(std::size_t scans);
    // Scan k (< the room made) from its `count` samples; covers nothing by itself.
    void Fill(std::size_t k, const std::uint16_t* samples, std::size_t count) noexcept;
    void Set(std::size_t k, ScanSum sum) noexcept
    {
        sums_[k] = sum.sum;
        squares_[k] = sum.squares;
    }
    // The first `scans` scans are final.
    void Cover(std::size_t scans) noexcept { covered_ = scans; }
    // Covers nothing, until the channel's samples and records agree again.
    void Uncover() noexcept { covered_ = 0; }
    // The channel's samples changed from scan firstScan on and it has `scans` scans now:
    // sums from there (or from the first not covered) to the end are made again.
    void Update(const BigVector<std::uint16_t>& samples, std::size_t scans, std::size_t firstScan);
    // Bytes held for the sums.
    std::size_t Bytes() const noexcept
    {
        return sums_.capacity() * sizeof(std::uint32_t) +
               squares_.capacity() * sizeof(std::uint64_t);
    }

private:
    BigVector<std::uint32_t> sums_;
    BigVector<std::uint64_t> squares_;
    std::size_t covered_ = 0;
};

} // namespace orvalis
