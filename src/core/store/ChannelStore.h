#pragma once

#include "RangeUnits.h"
#include "ScanLevels.h"
#include "ScanList.h"
#include "ScanSums.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orvalis {

constexpr int kRangeCount = 3; // "Range A", "Range B", "Mixed Range"

// One loaded channel: the content of one channel file.
struct TGraphData {
    std::uint16_t Baseline = 0;       // smallest sample of the channel
    std::uint16_t Span = 0;           // largest minus smallest
    BigVector<std::uint16_t> Samples; // every sample, in line order
    ScanList Scans{Samples};          // one per started block of 256 samples
    ScanSums Sums;                    // beside Scans: each scan's sum and sum of squares
    std::string FileName;             // name with extension, without folder
    ScanLevels Levels;                // min/max pyramid over the first Levels.Covered() scans
    // Lines read from the file: all of Samples once loaded (or when the channel was made
    // whole, as by default), fewer after a failed or cancelled load (zeros follow them)
    // and none while the loader rebuilds the entry. Every reader but the painter keeps
    // to them (ChannelRead.h).
    std::size_t SamplesRead = std::numeric_limits<std::size_t>::max();

    TGraphData() = default;
    // Copies and moves keep each channel's scans reading its own samples.
    TGraphData(const TGraphData& other);
    TGraphData(TGraphData&& other) noexcept;
    TGraphData& operator=(const TGraphData& other);
    TGraphData& operator=(TGraphData&& other) noexcept;
};

using TGraphList = std::vector<TGraphData>;

// Every loaded channel, by range, and the largest span of all of them.
// Written by the loader only. Readers must treat scan k as present only when
// k < Scans.size(), and sample 256*k + p as data only when it is < Samples.size():
// a painter running during a load, or after a failed one, sees partial entries.
struct ChannelStore {
    std::array<TGraphList, kRangeCount> GraphData;
    std::int32_t MaxSpan = 0;
    // Each range's rate and its channels' calibrations; the loader only keeps them with
    // their series (RangeUnits::StartSeries), the user sets them.
    std::array<RangeUnits, kRangeCount> Units;
};

} // namespace orvalis
