#pragma once

#include "BigBlockAllocator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvalis {

constexpr int kScanLength = 256; // samples per scan

// The store's large arrays: backed by huge pages, reused across drops.
template <class T>
using BigVector = std::vector<T, BigBlockAllocator<T>>;

// What a scan keeps of its own: its minimum and span. Its values are its channel's.
struct ScanRecord {
    std::uint16_t Baseline = 0; // smallest sample of the scan
    std::uint16_t DataSpan = 0; // largest minus smallest (the running maximum while filling)
};

// The 256 values of one scan, read where the channel holds them: position p is sample
// 256*k + p; a position past the samples reads as 0.
class ScanValues {
public:
    ScanValues() noexcept = default;
    ScanValues(const std::uint16_t* first, std::size_t count) noexcept
        : first_(first)
        , count_(count < kScanLength ? count : kScanLength)
    {
    }

    std::uint16_t operator[](std::size_t p) const noexcept { return p < count_ ? first_[p] : 0; }
    std::array<std::uint16_t, kScanLength> Copy() const noexcept;
    bool operator==(const ScanValues& other) const noexcept;

private:
    const std::uint16_t* first_ = nullptr;
    std::size_t count_ = 0;
};

// One scan as readers see it.
struct TScanData {
    std::uint16_t Baseline = 0;
    std::uint16_t DataSpan = 0;
    ScanValues Values;
};

// A channel's scans: one record per started block of 256 samples, their values read
// from the channel's Samples, so that every sample is held once. While a load puts a
// new array in Samples before it rebuilds the scans, the old array can be handed to
// the list (KeepValues), which then reads from it: the scans look as they did until
// Assign replaces them. Lives only inside its channel (TGraphData), which binds it.
class ScanList {
public:
    explicit ScanList(const BigVector<std::uint16_t>& samples) noexcept : samples_(&samples) {}
    ScanList(const ScanList&) = delete;
    ScanList& operator=(const ScanList&) = delete;

    std::size_t size() const noexcept { return records_.size(); }
    bool empty() const noexcept { return records_.empty(); }
    // Leading records stay, new ones are zero.
    void resize(std::size_t count) { records_.resize(count); }
    void clear() noexcept { records_.clear(); }

    TScanData operator[](std::size_t k) const noexcept;
    ScanRecord& Record(std::size_t k) noexcept { return records_[k]; }
    const ScanRecord* Records() const noexcept { return records_.data(); }

    // The scans read from `values` (the channel's earlier samples) from now on.
    void KeepValues(BigVector<std::uint16_t>&& values) noexcept;
    // New scans, read from the channel's Samples; kept values are released.
    void Assign(BigVector<ScanRecord>&& records) noexcept;
    // Reads from the channel's Samples again; kept values are released.
    void FollowSamples() noexcept;

    // For the channel's copy and move: the same scans, bound to `samples`.
    void CopyFrom(const ScanList& other);
    void MoveFrom(ScanList& other) noexcept;

private:
    const BigVector<std::uint16_t>& Source() const noexcept { return keeping_ ? kept_ : *samples_; }

    const BigVector<std::uint16_t>* samples_;
    BigVector<ScanRecord> records_;
    BigVector<std::uint16_t> kept_;
    bool keeping_ = false;
};

} // namespace orvalis
