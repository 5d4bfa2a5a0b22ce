#pragma once

#include "ChannelStore.h"
#include "ScanPieces.h"
#include "ScanSpan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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
// cover a scan, from the samples elsewhere. Split over threads as `split` says, with the
// same result on any number of them.
ChannelStatistics StatisticsOf(const TGraphData& channel, ScanSpan span,
                               ScanSplit split = ScanSplit::Usable());

// The statistics in a channel's unit, from the raw ones exactly: the sum of g v + o is
// g Σv + n o, so the mean is g mean + o, the deviation |g| std, and the RMS that of the
// two (never squared past double's range); a negative gain swaps min and max.
struct CalibratedStatistics {
    double min = 0;
    double max = 0;
    double peakToPeak = 0; // max - min as shown
    double mean = 0;
    double rms = 0;
    double std = 0;
};
CalibratedStatistics Calibrated(const ChannelStatistics& stats, const Calibration& calibration);

// Where a span lies in time: its first sample's time and its samples over the rate (s).
struct SpanTime {
    double first = 0;
    double duration = 0;
};
SpanTime TimeOf(const ChannelStatistics& stats, double rate) noexcept;

// One channel's row of the statistics table.
struct StatisticsRow {
    std::int32_t range = 0; // 0 "Range A", 1 "Range B", 2 "Mixed Range"
    std::size_t channel = 0;
    std::string fileName;
    ChannelStatistics stats;
    std::optional<Calibration> calibration; // the channel's, if set
    std::optional<double> rate;             // its range's rate in use, Hz
};

// Every channel of the store, range A's, B's, then Mixed Range's.
std::vector<StatisticsRow> SpanStatistics(const ChannelStore& store, ScanSpan span,
                                          ScanSplit split = ScanSplit::Usable());

// The table's columns, as the window and the text show them.
constexpr std::size_t kStatisticsColumns = 10;
extern const char* const kStatisticsHeader[kStatisticsColumns];

// A row's fields as text: the numbers empty for a channel without samples in the span,
// mean, RMS and standard deviation with three decimals.
std::vector<std::string> StatisticsFields(const StatisticsRow& row);

// When a row has a rate or a calibration, the table gains these columns: the span's first
// time and duration in seconds with the decimals the rate gives (ceil(log10 rate): at
// 10 kHz "12.3456 s"), and the calibrated values with their unit, min, max and
// peak-to-peak with the decimals a count of the gain needs (ceil(-log10 |gain|), at least
// 0), mean, RMS and std with three more.
constexpr std::size_t kUnitsColumns = 8;
extern const char* const kUnitsHeader[kUnitsColumns];
std::vector<std::string> UnitsFields(const StatisticsRow& row);
bool AnyUnits(const std::vector<StatisticsRow>& rows) noexcept;

// The table as tab-separated text: the header row, then one row per channel, each line
// ended by "\n"; the units columns after the others when AnyUnits.
std::string StatisticsText(const std::vector<StatisticsRow>& rows);

} // namespace orvalis
