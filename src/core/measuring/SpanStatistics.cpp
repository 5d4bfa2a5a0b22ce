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

std::string Fixed(double value, int decimals)
{
    // Fixed notation of any double fits: 309 digits, a point, the decimals and a sign.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

std::string Fixed3(double value)
{
    return Fixed(value, 3);
}

std::string WithUnit(std::string text, const std::string& unit)
{
    return unit.empty() ? text : text + " " + unit;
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

CalibratedStatistics Calibrated(const ChannelStatistics& stats, const Calibration& calibration)
{
    const double g = calibration.gain;
    CalibratedStatistics out;
    out.min = calibration.Value(g < 0 ? stats.max : stats.min);
    out.max = calibration.Value(g < 0 ? stats.min : stats.max);
    out.peakToPeak = out.max - out.min;
    out.mean = calibration.Value(stats.mean);
    out.std = std::abs(g) * stats.std;
    // The RMS of values never exceeds the largest of them: the bound keeps the last
    // rounding of hypot from passing double's range.
    out.rms = std::min(std::hypot(out.std, out.mean), std::max(-out.min, out.max));
    return out;
}

SpanTime TimeOf(const ChannelStatistics& stats, double rate) noexcept
{
    return {static_cast<double>(stats.firstSample) / rate,
            static_cast<double>(stats.samples) / rate};
}

std::vector<StatisticsRow> SpanStatistics(const ChannelStore& store, ScanSpan span)
{
    std::vector<StatisticsRow> rows;
    for (std::int32_t r = 0; r < kRangeCount; ++r) {
        const TGraphList& list = store.GraphData[static_cast<std::size_t>(r)];
        const RangeUnits& units = store.Units[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < list.size(); ++c) {
            StatisticsRow row{r, c, list[c].FileName, StatisticsOf(list[c], span), {}, {}};
            if (const Calibration* calibration = units.CalibrationOf(c))
                row.calibration = *calibration;
            row.rate = units.RateInUse();
            rows.push_back(std::move(row));
        }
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

const char* const kUnitsHeader[kUnitsColumns] = {
    "First time",
    "Duration",
    "Calibrated min",
    "Calibrated max",
    "Calibrated peak-to-peak",
    "Calibrated mean",
    "Calibrated RMS",
    "Calibrated std",
};

std::vector<std::string> UnitsFields(const StatisticsRow& row)
{
    std::vector<std::string> fields(kUnitsColumns);
    const ChannelStatistics& s = row.stats;
    if (s.samples == 0)
        return fields;
    if (row.rate) {
        const int decimals = TimeDecimals(*row.rate);
        const SpanTime time = TimeOf(s, *row.rate);
        fields[0] = Fixed(time.first, decimals) + " s";
        fields[1] = Fixed(time.duration, decimals) + " s";
    }
    if (row.calibration) {
        const int decimals = ValueDecimals(row.calibration->gain);
        const std::string& unit = row.calibration->unit;
        const CalibratedStatistics c = Calibrated(s, *row.calibration);
        fields[2] = WithUnit(Fixed(c.min, decimals), unit);
        fields[3] = WithUnit(Fixed(c.max, decimals), unit);
        fields[4] = WithUnit(Fixed(c.peakToPeak, decimals), unit);
        fields[5] = WithUnit(Fixed(c.mean, decimals + 3), unit);
        fields[6] = WithUnit(Fixed(c.rms, decimals + 3), unit);
        fields[7] = WithUnit(Fixed(c.std, decimals + 3), unit);
    }
    return fields;
}

bool AnyUnits(const std::vector<StatisticsRow>& rows) noexcept
{
    return std::any_of(rows.begin(), rows.end(),
                       [](const StatisticsRow& row) { return row.rate || row.calibration; });
}

std::string StatisticsText(const std::vector<StatisticsRow>& rows)
{
    const bool units = AnyUnits(rows);
    std::string text;
    const auto addLine = [&text, units](const auto& fields, const auto& unitsFields) {
        for (std::size_t i = 0; i < kStatisticsColumns; ++i) {
            if (i > 0)
                text += '\t';
            text += fields[i];
        }
        for (std::size_t i = 0; units && i < kUnitsColumns; ++i) {
            text += '\t';
            text += unitsFields[i];
        }
        text += '\n';
    };
    addLine(kStatisticsHeader, kUnitsHeader);
    for (const StatisticsRow& row : rows)
        addLine(StatisticsFields(row), UnitsFields(row));
    return text;
}

} // namespace orvalis
