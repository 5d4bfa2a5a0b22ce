#include "SpanStatistics.h"

#include "ChannelRead.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvalis {

namespace {

__extension__ using Wide = unsigned __int128;

struct Totals {
    std::uint64_t sum = 0;
    Wide squares = 0;
    std::uint16_t min = 65535;
    std::uint16_t max = 0;

    void AddSamples(const std::uint16_t* samples, std::size_t count) noexcept
    {
        const ScanSum s = SumOfScan(samples, count);
        sum += s.sum;
        squares += s.squares;
        for (std::size_t i = 0; i < count; ++i) {
            min = std::min(min, samples[i]);
            max = std::max(max, samples[i]);
        }
    }
};

std::string Fixed3(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    return std::string(text, result.ptr);
}

const char* RangeName(std::int32_t range)
{
    switch (range) {
    case 0: return "Range A";
    case 1: return "Range B";
    default: return "Mixed Range";
    }
}

} // namespace

const char* const kStatisticsHeader[kStatisticsColumns] = {
    "Range", "File", "First sample", "Samples", "Min", "Max", "Peak-to-peak", "Mean", "RMS", "Std",
};

ChannelStatistics StatisticsOf(const TGraphData& channel, ScanSpan span)
{
    ChannelStatistics stats;
    const std::size_t size = ReadSampleCount(channel);
    constexpr std::size_t kMaxScan = std::numeric_limits<std::size_t>::max() / kScanLength - 1;
    if (span.first > kMaxScan || span.first * kScanLength >= size)
        return stats;
    const std::size_t begin = span.first * kScanLength;
    const std::size_t end =
        span.last >= kMaxScan ? size : std::min(size, (span.last + 1) * kScanLength);
    const std::uint16_t* samples = channel.Samples.data();
    // Records and sums only of scans present, finished and summed.
    const std::size_t trusted = std::min(channel.Sums.Covered(), FinishedScanCount(channel));
    const ScanRecord* records = channel.Scans.Records();
    Totals totals;
    for (std::size_t k = span.first; k * kScanLength < end; ++k) {
        const std::size_t first = k * kScanLength;
        const std::size_t count = std::min<std::size_t>(kScanLength, end - first);
        if (k < trusted) {
            const ScanSum s = channel.Sums.At(k);
            totals.sum += s.sum;
            totals.squares += s.squares;
            totals.min = std::min(totals.min, records[k].Baseline);
            totals.max = std::max<std::uint16_t>(
                totals.max, static_cast<std::uint16_t>(records[k].Baseline + records[k].DataSpan));
        } else {
            totals.AddSamples(samples + first, count);
        }
    }
    const std::size_t n = end - begin;
    stats.firstSample = begin;
    stats.samples = n;
    stats.min = totals.min;
    stats.max = totals.max;
    const double count = static_cast<double>(n);
    stats.mean = static_cast<double>(totals.sum) / count;
    stats.rms = std::sqrt(static_cast<double>(totals.squares) / count);
    // n * Sigma v^2 - (Sigma v)^2 is exact and never negative.
    const Wide spread = Wide{n} * totals.squares - Wide{totals.sum} * totals.sum;
    stats.std = std::sqrt(static_cast<double>(spread) / count / count);
    return stats;
}

std::vector<StatisticsRow> SpanStatistics(const ChannelStore& store, ScanSpan span)
{
    std::vector<StatisticsRow> rows;
    for (std::int32_t r = 0; r < kRangeCount; ++r) {
        const TGraphList& list = store.GraphData[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < list.size(); ++c)
            rows.push_back({r, c, list[c].FileName, StatisticsOf(list[c], span)});
    }
    return rows;
}

std::vector<std::string> StatisticsFields(const StatisticsRow& row)
{
    std::vector<std::string> fields{RangeName(row.range), row.fileName};
    const ChannelStatistics& s = row.stats;
    if (s.samples == 0) {
        fields.resize(kStatisticsColumns);
        return fields;
    }
    fields.push_back(std::to_string(s.firstSample));
    fields.push_back(std::to_string(s.samples));
    fields.push_back(std::to_string(s.min));
    fields.push_back(std::to_string(s.max));
    fields.push_back(std::to_string(s.PeakToPeak()));
    fields.push_back(Fixed3(s.mean));
    fields.push_back(Fixed3(s.rms));
    fields.push_back(Fixed3(s.std));
    return fields;
}

std::string StatisticsText(const std::vector<StatisticsRow>& rows)
{
    std::string text;
    const auto addLine = [&text](const auto& fields) {
        for (std::size_t i = 0; i < kStatisticsColumns; ++i) {
            if (i > 0)
                text += '\t';
            text += fields[i];
        }
        text += '\n';
    };
    addLine(kStatisticsHeader);
    for (const StatisticsRow& row : rows)
        addLine(StatisticsFields(row));
    return text;
}

} // namespace orvalis
