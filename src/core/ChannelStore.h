#pragma once

#include "BigBlockAllocator.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvalis {

constexpr int kScanLength = 256; // samples per scan
constexpr int kRangeCount = 3;   // "Range A", "Range B", "Mixed Range"

// The store's large arrays: backed by huge pages, reused across drops.
template <class T>
using BigVector = std::vector<T, BigBlockAllocator<T>>;

// One scan: 256 consecutive samples of a channel with their own minimum and span.
struct TScanData {
    std::uint16_t Baseline = 0; // smallest sample of the scan
    std::uint16_t DataSpan = 0; // largest minus smallest (the running maximum while filling)
    std::array<std::uint16_t, kScanLength> Values{}; // position p = sample 256*k + p
};

// One loaded channel: the content of one channel file.
struct TGraphData {
    std::uint16_t Baseline = 0;       // smallest sample of the channel
    std::uint16_t Span = 0;           // largest minus smallest
    BigVector<std::uint16_t> Samples; // every sample, in line order
    BigVector<TScanData> Scans;       // one per started block of 256 samples
    std::string FileName;             // name with extension, without folder
};

using TGraphList = std::vector<TGraphData>;

// Every loaded channel, by range, and the largest span of all of them.
// Written by the loader only. Readers must treat scan k as present only when
// k < Scans.size(), and sample 256*k + p as data only when it is < Samples.size():
// a painter running during a load, or after a failed one, sees partial entries.
struct ChannelStore {
    std::array<TGraphList, kRangeCount> GraphData;
    std::int32_t MaxSpan = 0;
};

} // namespace orvalis
