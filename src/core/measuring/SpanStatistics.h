#pragma once

#include "ChannelStore.h"
#include "ScanSpan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvalis {

// The statistics of the samples a channel has in a span; samples == 0: none.
struct ChannelStatistics {
    std::size_t firstSample = 0;
    std::size_t samples = 0;
    std::uint16_t min = 0;
    std::uint16_t max = 0;
    double mean = 0;
    double rms = 0;
    double std = 0; // population: divided by the number of samples

    std::int32_t PeakToPeak() const noexcept { return std::int32_t{max} - min; }
};

// Over every sample of `channel` in `span`: from the per-scan sums and records where they
// cover a scan, from the samples elsewhere.
ChannelStatistics StatisticsOf(const TGraphData& channel, ScanSpan span);

// One channel's row of the statistics table.
struct StatisticsRow {
    std::int32_t range = 0; // 0 "Range A", 1 "Range B", 2 "Mixed Range"
    std::size_t channel = 0;
    std::string fileName;
    ChannelStatistics stats;
};

// Every channel of the store, range A's, B's, then Mixed Range's.
std::vector<StatisticsRow> SpanStatistics(const ChannelStore& store, ScanSpan span);

// The table's columns, as the window and the text show them.
constexpr std::size_t kStatisticsColumns = 10;
extern const char* const kStatisticsHeader[kStatisticsColumns];

// A row's fields as text: the numbers empty for a channel without samples in the span,
// mean, RMS and standard deviation with three decimals.
std::vector<std::string> StatisticsFields(const StatisticsRow& row);

// The table as tab-separated text: the header row, then one row per channel, each line
// ended by "\n".
std::string StatisticsText(const std::vector<StatisticsRow>& rows);

} // namespace orvalis
