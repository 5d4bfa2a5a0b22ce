/*
 * Computes sample count, extremes, mean, RMS and standard deviation for channels over a span of
 * scans, and lays them out as text fields. PartOf clips the span to the samples a channel has,
 * TotalsOf adds up integer totals in pieces that may run on several threads, and StatisticsFrom
 * turns these into doubles only at the end. Because the totals are integers and extremes, the
 * result does not depend on how the scans were cut. SpanStatistics makes one row per channel,
 * which StatisticsText prints with calibrated and time columns when some row has a rate or a
 * calibration.
 */
#include "SpanStatistics.h"

#include "ChannelRead.h"
#include "ScanPieces.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvalis {

namespace {

// StatisticsFrom multiplies the sum of squares by the sample count, which 64 bits cannot hold for
// long logs: 100000 samples of 65535 already give about 4.3e19, past 2^64. __extension__ keeps
// pedantic builds from warning about the non-standard type.
__extension__ using Wide = unsigned __int128;

// The defaults are neutral for Add: a min of 65535 and a max of 0 give way to the first sample
// seen, and adding empty totals changes nothing.
struct Totals {
    std::uint64_t sum = 0;
    Wide squares = 0;
    std::uint16_t min = 65535;
    std::uint16_t max = 0;

    void Add(const Totals& other) noexcept
    {
        sum += other.sum;
        squares += other.squares;
        min = std::min(min, other.min);
        max = std::max(max, other.max);
    }

    // Takes everything from the samples themselves, for scans whose stored sums and records
    // ScanTotals does not use. count may be less than a whole scan at the end of a channel.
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
    // to_chars ignores the locale, so the decimal point is a dot everywhere.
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

// Headers and values are paired by position alone, so this order must stay that of the push_back
// calls in StatisticsFields.
const char* const kStatisticsHeader[kStatisticsColumns] = {
    "Range", "File", "First sample", "Samples", "Min", "Max", "Peak-to-peak", "Mean", "RMS", "Std",
};

namespace {

// The samples of one channel in a span: scans [firstScan, endScan), samples up to endSample.
struct ChannelPart {
    // Not owned: the channel must outlive the part.
    const TGraphData* channel = nullptr;
    std::size_t firstScan = 0;
    std::size_t endScan = 0;
    // An index into the whole channel, one past the last sample, which may fall inside scan
    // endScan - 1.
    std::size_t endSample = 0;
    // Counted from the channel's scan 0, not from firstScan, so it can lie below firstScan or
    // beyond endScan.
    std::size_t trusted = 0; // scans whose sums and records are read
};

// What a span holds of a channel; nothing (endScan == firstScan) when it holds no sample.
ChannelPart PartOf(const TGraphData& channel, ScanSpan span) noexcept
{
    ChannelPart part{&channel, 0, 0, 0, 0};
    const std::size_t size = ReadSampleCount(channel);
    // Up to this scan, (scan + 1) * kScanLength cannot overflow. The comparisons with it come
    // before the multiplications, so the default span, whose last is the largest size_t, simply
    // means up to the end of the channel.
    constexpr std::size_t kMaxScan = std::numeric_limits<std::size_t>::max() / kScanLength - 1;
    if (span.first > kMaxScan || span.first * kScanLength >= size)
        return part;
    part.firstScan = span.first;
    part.endSample = span.last >= kMaxScan ? size : std::min(size, (span.last + 1) * kScanLength);
    // Rounded up, so a short last scan counts. With 256 samples a scan, 1000 samples and span 2-9,
    // firstScan is 2, endSample 1000 and endScan 4: scan 2 whole and 232 samples of scan 3. The
    // span must have first <= last, as ParseScanSpan ensures, or endScan could fall below
    // firstScan.
    part.endScan = (part.endSample + kScanLength - 1) / kScanLength;
    // Records and sums only of scans present, finished and summed.
    part.trusted = std::min(channel.Sums.Covered(), FinishedScanCount(channel));
    return part;
}

// Scans [first, end) of a part: a plain loop over the sums and records of the trusted
// ones, which the compiler turns into vector adds, then the samples of the rest.
Totals ScanTotals(const ChannelPart& part, std::size_t first, std::size_t end) noexcept
{
    const TGraphData& channel = *part.channel;
    const ScanRecord* records = channel.Scans.Records();
    // Scans before split use stored sums, the others their samples. With trusted at 10, scans [4,
    // 20) split at 10; the clamp covers a range wholly on one side.
    const std::size_t split = std::clamp(part.trusted, first, end);
    std::uint64_t sum = 0;
    Wide squares = 0;
    std::uint16_t min = 65535;
    std::uint16_t max = 0;
    for (std::size_t k = first; k < split; ++k) {
        const ScanSum s = channel.Sums.At(k);
        sum += s.sum;
        squares += s.squares;
        min = std::min(min, records[k].Baseline);
        // Baseline is the scan's smallest sample and DataSpan the distance to its largest. Their
        // sum is an int, hence the cast back.
        max = std::max<std::uint16_t>(
            max, static_cast<std::uint16_t>(records[k].Baseline + records[k].DataSpan));
    }
    Totals totals{sum, squares, min, max};
    for (std::size_t k = split; k < end; ++k) {
        const std::size_t at = k * kScanLength;
        // The last scan of the part may end early at endSample; reading a full scan there would
        // run past the samples.
        totals.AddSamples(channel.Samples.data() + at,
                          std::min<std::size_t>(kScanLength, part.endSample - at));
    }
    return totals;
}

// The totals of every part. Their scans, one after another, are cut into pieces; each
// piece's totals of a part are added in scan order, which as integers and extremes
// gives exactly what one pass gives.
std::vector<Totals> TotalsOf(const std::vector<ChannelPart>& parts, ScanSplit split)
{
    // Running counts with the total at the end: parts of 3, 0 and 5 scans give 0, 3, 3, 8.
    std::vector<std::size_t> starts(parts.size() + 1, 0); // of each part among all scans
    for (std::size_t p = 0; p < parts.size(); ++p)
        starts[p + 1] = starts[p] + (parts[p].endScan - parts[p].firstScan);
    const std::size_t pieces = split.Pieces(starts.back());
    // Piece by piece, the totals of the parts it meets from its first part on.
    std::vector<std::vector<Totals>> met(pieces);
    // Each piece writes only its own elements of met and firstPart, both sized beforehand, so the
    // threads need no lock.
    std::vector<std::size_t> firstPart(pieces, 0);
    RunPieces(pieces, [&](std::size_t i) {
        const ScanPiece piece = PieceOf(0, starts.back(), i, pieces);
        // The last part starting at or before the piece. upper_bound steps over empty parts: with
        // starts 0, 3, 3, 8, a piece from scan 3 begins at part 2. When no part holds a scan, p is
        // parts.size() and the loop below does nothing.
        std::size_t p = static_cast<std::size_t>(
            std::upper_bound(starts.begin(), starts.end(), piece.first) - starts.begin() - 1);
        firstPart[i] = p;
        // An empty part in the middle still pushes neutral totals, which keeps met[i][j] belonging
        // to part firstPart[i] + j. With starts 0, 3, 3, 8, the piece [2, 5) takes scan 2 of part
        // 0, nothing of part 1 and scans 0 and 1 of part 2.
        for (; p < parts.size() && starts[p] < piece.end; ++p) {
            const std::size_t from = std::max(piece.first, starts[p]) - starts[p];
            const std::size_t to = std::min(piece.end, starts[p + 1]) - starts[p];
            met[i].push_back(
                ScanTotals(parts[p], parts[p].firstScan + from, parts[p].firstScan + to));
        }
    });
    // Merged on the calling thread once the pieces are done. A part cut by a piece boundary gets a
    // share from each piece that met it.
    std::vector<Totals> totals(parts.size());
    for (std::size_t i = 0; i < pieces; ++i)
        for (std::size_t j = 0; j < met[i].size(); ++j)
            totals[firstPart[i] + j].Add(met[i][j]);
    return totals;
}

ChannelStatistics StatisticsFrom(const ChannelPart& part, const Totals& totals)
{
    ChannelStatistics stats;
    // Returns before any division by the count, and before the reversed min and max of empty
    // totals could be shown.
    if (part.endScan == part.firstScan)
        return stats;
    const std::size_t begin = part.firstScan * kScanLength;
    const std::size_t n = part.endSample - begin;
    stats.firstSample = begin;
    stats.samples = n;
    stats.min = totals.min;
    stats.max = totals.max;
    const double count = static_cast<double>(n);
    stats.mean = static_cast<double>(totals.sum) / count;
    stats.rms = std::sqrt(static_cast<double>(totals.squares) / count);
    // n * Sigma v^2 - (Sigma v)^2 is exact and never negative.
    const Wide spread = Wide{n} * totals.squares - Wide{totals.sum} * totals.sum;
    // The deviation over all n samples, not n - 1. Samples 1 and 3 give a sum of 4 and squares of
    // 10, so spread is 2 * 10 - 4 * 4 = 4 and the result sqrt(4 / 2 / 2) = 1. Subtracting rounded
    // doubles instead could lose a small spread beside a large mean.
    stats.std = std::sqrt(static_cast<double>(spread) / count / count);
    return stats;
}

} // namespace

// Goes through the same steps as SpanStatistics with a list of one part, so both give the same
// figures for a channel.
ChannelStatistics StatisticsOf(const TGraphData& channel, ScanSpan span, ScanSplit split)
{
    const std::vector<ChannelPart> parts{PartOf(channel, span)};
    return StatisticsFrom(parts[0], TotalsOf(parts, split)[0]);
}

// Works from the raw statistics without another pass over the samples, which holds because
// calibration is linear. A negative gain swaps the extremes, and the offset does not affect the
// deviation. RMS cannot just be scaled, as the offset shifts it, so it is rebuilt from deviation
// and mean: raw 1 and 3 with gain 2 and offset 1 become 3 and 7, with mean 5, std 2 and RMS
// sqrt(29).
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

// rate is in samples per second and must not be zero. The duration counts each sample's full
// period: 100 samples at 100 per second last 1 s.
SpanTime TimeOf(const ChannelStatistics& stats, double rate) noexcept
{
    return {static_cast<double>(stats.firstSample) / rate,
            static_cast<double>(stats.samples) / rate};
}

// rows and parts grow together, one entry for each channel even where the span holds none of its
// samples, so index i means the same channel in rows, parts and totals. The parts point into
// store, which must not change during the call.
std::vector<StatisticsRow> SpanStatistics(const ChannelStore& store, ScanSpan span, ScanSplit split)
{
    std::vector<StatisticsRow> rows;
    std::vector<ChannelPart> parts;
    for (std::int32_t r = 0; r < kRangeCount; ++r) {
        const TGraphList& list = store.GraphData[static_cast<std::size_t>(r)];
        const RangeUnits& units = store.Units[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < list.size(); ++c) {
            StatisticsRow row{r, c, list[c].FileName, {}, {}, {}};
            // A channel without a calibration leaves row.calibration unset, which UnitsFields
            // shows as blank cells.
            if (const Calibration* calibration = units.CalibrationOf(c))
                row.calibration = *calibration;
            row.rate = units.RateInUse();
            rows.push_back(std::move(row));
            parts.push_back(PartOf(list[c], span));
        }
    }
    // Every channel's scans shared out at once, so that many short channels split too.
    const std::vector<Totals> totals = TotalsOf(parts, split);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].stats = StatisticsFrom(parts[i], totals[i]);
    return rows;
}

std::vector<std::string> StatisticsFields(const StatisticsRow& row)
{
    std::vector<std::string> fields{RangeName(row.range), row.fileName};
    const ChannelStatistics& s = row.stats;
    if (s.samples == 0) {
        // Pads with empty strings, since StatisticsText reads kStatisticsColumns fields from every
        // row.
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

// The order must match the indices 0 to 7 that UnitsFields fills.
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
    // Sized up front so that a missing rate or calibration leaves its cells blank without shifting
    // the others.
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
        // Mean, RMS and std fall between the steps of single samples, so they get three more
        // decimals than the extremes, just as the raw mean has three where the raw min is whole.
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
    // Decided once for the whole table: if a single row has a rate or calibration, every line gets
    // the extra columns, so all lines have the same number of cells.
    const bool units = AnyUnits(rows);
    std::string text;
    // Generic because the header passes arrays of C strings and the rows pass vectors of
    // std::string. Cells are separated by tabs, and each line, the last included, ends in a
    // newline.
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
