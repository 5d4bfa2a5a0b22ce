/*
 * Checks the statistics of a span of scans against slow reference results worked out sample by
 * sample. The loading tests write a series to text files, read them back through the loader and
 * compare what StatisticsOf or Calibrated gives with Plain or PlainCalibrated for the same span.
 * Other tests fill a store by hand, to pin down the table text or the state left after a channel
 * has grown or a load has failed. The last ones compare the sums and bounds of a single scan with
 * integer loops. The shared series and spans are chosen for partial last scans, channels of
 * unequal length and spans past the end.
 */
#include "SpanStatistics.h"
#include "ChannelLoader.h"
#include "ChannelScans.h"
#include "RecordingHost.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvalis {
namespace {

// The statistics by their definitions, straight from the samples.
ChannelStatistics Plain(const std::vector<int>& samples, ScanSpan span)
{
    ChannelStatistics s;
    // Both span bounds are scan numbers and the last one is included, so {4, 4} covers samples
    // 1024 to 1279.
    const std::size_t begin = span.first * kScanLength;
    // Comparing span.last with the number of full scans first keeps span.last + 1 from wrapping to
    // 0 when last is the largest size_t. With 2637 samples there are 10 full scans, so a last of
    // 10 or more ends at 2637 and takes in the partial scan.
    const std::size_t end = span.last >= samples.size() / kScanLength
                                ? samples.size()
                                : std::min(samples.size(), (span.last + 1) * kScanLength);
    // A span that starts past the samples returns the default result, which callers recognise by a
    // sample count of 0.
    if (begin >= end)
        return s;
    s.firstSample = begin;
    s.samples = end - begin;
    // The minimum has to start at the top of the 16-bit range, or no sample could lower it.
    s.min = 65535;
    long double sum = 0, squares = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const int v = samples[i];
        s.min = std::min<std::uint16_t>(s.min, std::uint16_t(v));
        s.max = std::max<std::uint16_t>(s.max, std::uint16_t(v));
        sum += v;
        squares += static_cast<long double>(v) * v;
    }
    const long double n = s.samples;
    s.mean = double(sum / n);
    s.rms = double(std::sqrt(squares / n));
    // A second pass sums squared distances from the mean, still in long double and not from the
    // rounded s.mean. The divisor is n, not n - 1: samples 1 and 3 give a std of 1.
    long double deviation = 0;
    for (std::size_t i = begin; i < end; ++i)
        deviation += (samples[i] - sum / n) * (samples[i] - sum / n);
    s.std = double(std::sqrt(deviation / n));
    return s;
}

// For an empty span the sample count alone is compared, so the remaining fields may hold anything.
// The 1 added in each tolerance keeps it above zero when the wanted value is 0, as the std of the
// "equal" series is; there the check is an absolute 1e-6.
void ExpectSame(const ChannelStatistics& got, const ChannelStatistics& want,
                const std::string& what)
{
    EXPECT_EQ(got.samples, want.samples) << what;
    if (want.samples == 0)
        return;
    EXPECT_EQ(got.firstSample, want.firstSample) << what;
    EXPECT_EQ(got.min, want.min) << what;
    EXPECT_EQ(got.max, want.max) << what;
    EXPECT_NEAR(got.mean, want.mean, 1e-9 * (1 + want.mean)) << what;
    EXPECT_NEAR(got.rms, want.rms, 1e-9 * (1 + want.rms)) << what;
    EXPECT_NEAR(got.std, want.std, 1e-6 * (1 + want.std)) << what;
}

// A linear congruential generator whose 32-bit state wraps by unsigned arithmetic. The upper 16
// bits become the sample, so values cover 0 to 65535, and a seed gives the same samples on each
// run, which keeps a failure repeatable.
std::vector<int> Noise(std::size_t n, unsigned seed)
{
    std::vector<int> v(n);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int& x : v) {
        state = state * 1664525u + 1013904223u;
        x = int(state >> 16);
    }
    return v;
}

// channels[c] is written to the file name + c + ".txt", so the position in the vector is also the
// number in the file name and the index in the loaded list.
struct Series {
    std::string name;
    std::vector<std::vector<int>> channels;
};

// The noise channels have 2637, 768 and 100 samples: 10 full scans and a partial one, exactly 3
// scans, and less than one scan. The others are single channels of 1283 and 1033 samples, also
// with partial last scans.
const std::vector<Series> kSeries = {
    {"noise", {Noise(10 * 256 + 77, 1), Noise(3 * 256, 2), Noise(100, 3)}},
    {"equal", {std::vector<int>(5 * 256 + 3, 4242)}},
    {"extremes", {[] {
         // In "extremes" each third sample, starting with the first, is 65535 and the rest are 0,
         // so sums and squares meet both ends of the range.
         std::vector<int> v(4 * 256 + 9);
         for (std::size_t i = 0; i < v.size(); ++i)
             v[i] = (i * 7 % 3 == 0) ? 65535 : 0;
         return v;
     }()}},
};

// The last span would overflow in code that computes last + 1. In the first noise channel it
// covers samples 2304 to 2636, and in the shorter channels it is empty.
const ScanSpan kSpans[] = {
    {},       // the whole log
    {0, 0},   // one scan
    {4, 4},   // one scan in the middle
    {2, 10},  // ends inside the first channel's partial last scan
    {1, 7},   // longer than the second and third channels
    {11, 20}, // beyond every channel
    {9, std::numeric_limits<std::size_t>::max()},
};

// Loaded in turn (the scans built as lines are converted) and converted whole ahead.
class SpanStatisticsTest : public ::testing::TestWithParam<std::size_t> {};

// Only the first file of a series is handed to the loader, which is expected to find the following
// numbers itself. The size assertion must come before the loop, since the loop uses the loaded
// index to pick the reference samples.
TEST_P(SpanStatisticsTest, MatchesAPlainComputationOverTheSamples)
{
    test::TempDir dir;
    for (const Series& series : kSeries) {
        for (std::size_t c = 0; c < series.channels.size(); ++c)
            dir.WriteSamples(series.name + std::to_string(c) + ".txt", series.channels[c]);
        // A new store for each series keeps the channels of the previous one out of the list. The
        // folder can be shared because the file names start with the series name.
        ChannelStore store;
        test::RecordingHost host;
        ChannelLoader loader(64, GetParam());
        loader.Load(store, host, 1, {dir.Path(series.name + "0.txt")});
        const TGraphList& list = store.GraphData[1];
        ASSERT_EQ(list.size(), series.channels.size());
        for (std::size_t c = 0; c < list.size(); ++c) {
            // After a complete load the sums must reach the last scan, the partial one included:
            // 11 scans for the first noise channel.
            EXPECT_EQ(list[c].Sums.Covered(), list[c].Scans.size());
            for (const ScanSpan& span : kSpans)
                ExpectSame(StatisticsOf(list[c], span), Plain(series.channels[c], span),
                           series.name + std::to_string(c) + " " + std::to_string(span.first) +
                               "-" + std::to_string(span.last));
        }
    }
}

// The series have 100 to 2637 samples, so the two values lie on either side of every channel's
// length.
INSTANTIATE_TEST_SUITE_P(Paths, SpanStatisticsTest, ::testing::Values(16, 1 << 20));

// The file holds 768 good lines, one that is not a number, then 300 more, so over a scan's worth
// of text follows the failure. Load throws, yet the channel stays in the store and its statistics
// over scans 0 to 2 must equal those of the good samples.
TEST(SpanStatisticsTest, AFailedLoadIsMeasuredFromItsSamplesNotFromUnfinishedRecords)
{
    test::TempDir dir;
    std::string text;
    std::vector<int> good = Noise(3 * 256, 9);
    for (int v : good)
        text += std::to_string(v) + "\n";
    text += "bad\n";
    for (int j = 0; j < 300; ++j)
        text += "7\n";
    const std::string path = dir.Write("f0.txt", text);
    ChannelStore store;
    test::RecordingHost host;
    EXPECT_ANY_THROW(ChannelLoader(64, 16).Load(store, host, 0, {path}));
    const TGraphData& entry = store.GraphData[0].at(0);
    // The scan before the bad line's is read, its record still holding a running maximum.
    EXPECT_LT(entry.Sums.Covered(), 3u);
    ExpectSame(StatisticsOf(entry, {0, 2}), Plain(good, {0, 2}), "up to the bad line");
}

// Grows a channel from 522 to 1290 samples. Scan 2 held 10 samples and now holds 256, so a sum
// kept from before would be stale; scans 0 and 1 are unchanged.
TEST(SpanStatisticsTest, GrownChannelIsSummedAgainFromTheFirstChangedScan)
{
    const std::vector<int> before = Noise(2 * 256 + 10, 4);
    std::vector<int> after = before;
    const std::vector<int> more = Noise(3 * 256, 5);
    after.insert(after.end(), more.begin(), more.end());
    test::TempDir dir;
    ChannelStore store;
    test::RecordingHost host;
    ChannelLoader().Load(store, host, 0, {dir.WriteSamples("g0.txt", before)});
    TGraphData& channel = store.GraphData[0][0];
    // As the follow append leaves a channel: samples appended, records from scan 2 on.
    channel.Samples.assign(after.begin(), after.end());
    channel.SamplesRead = channel.Samples.size();
    // Rounds up so that the partial last scan gets a record: (1290 + 255) / 256 is 6.
    channel.Scans.resize((after.size() + kScanLength - 1) / kScanLength);
    // Scan 2 is refilled from its first sample, not from the appended ones, and the last scan
    // takes the 10 samples that are left. FinishScan has to follow FillScan, as an unfinished
    // record still holds a running maximum.
    for (std::size_t k = 2; k < channel.Scans.size(); ++k) {
        const std::size_t first = k * kScanLength;
        const std::size_t got = std::min<std::size_t>(kScanLength, after.size() - first);
        FillScan(channel.Scans.Record(k), channel.Samples.data() + first, got);
        FinishScan(channel.Scans.Record(k));
    }
    // Called once the samples and records are in place, with the lowest scan that changed. Naming
    // a later scan would leave the old sum of scan 2 in use.
    ScansChangedFrom(channel, 2);
    EXPECT_EQ(channel.Sums.Covered(), channel.Scans.size());
    for (const ScanSpan& span : kSpans)
        ExpectSame(StatisticsOf(channel, span), Plain(after, span), std::to_string(span.first));
}

// Samples 1 and 3 give mean 2, RMS sqrt((1 + 9) / 2) = 2.236 and std 1. A channel without samples
// keeps its row with eight empty cells, so the columns stay aligned, and a range without channels
// adds no row.
TEST(SpanStatisticsTest, TextIsATabSeparatedTableWithAHeaderRow)
{
    ChannelStore store;
    store.GraphData[0].resize(1);
    store.GraphData[0][0].FileName = "a0.txt";
    store.GraphData[0][0].Samples.assign({1, 3});
    store.GraphData[0][0].Scans.resize(1);
    store.GraphData[2].resize(1);
    store.GraphData[2][0].FileName = "m0.txt";
    EXPECT_EQ(StatisticsText(SpanStatistics(store, {})),
              "Range\tFile\tFirst sample\tSamples\tMin\tMax\tPeak-to-peak\tMean\tRMS\tStd\n"
              "Range A\ta0.txt\t0\t2\t1\t3\t2\t2.000\t2.236\t1.000\n"
              "Mixed Range\tm0.txt\t\t\t\t\t\t\t\t\n");
}

// The statistics of the calibrated samples in double, as numpy computes them from the
// array raw * gain + offset, but summed in long double and the deviation in two passes.
CalibratedStatistics PlainCalibrated(const std::vector<int>& samples, ScanSpan span,
                                     const Calibration& c)
{
    const ChannelStatistics raw = Plain(samples, span);
    CalibratedStatistics s;
    if (raw.samples == 0)
        return s;
    std::vector<double> values;
    for (std::size_t i = raw.firstSample; i < raw.firstSample + raw.samples; ++i)
        values.push_back(c.Value(samples[i]));
    // The bounds are searched among the calibrated values because a negative gain reverses their
    // order: with gain -0.5 and offset 100, raw 0 becomes 100 and raw 65535 becomes -32667.5.
    s.min = *std::min_element(values.begin(), values.end());
    s.max = *std::max_element(values.begin(), values.end());
    s.peakToPeak = s.max - s.min;
    // Values near 7e307 have squares near 5e615, so this reference needs a long double with a
    // wider exponent than double.
    long double sum = 0, squares = 0;
    for (const double v : values) {
        sum += v;
        squares += static_cast<long double>(v) * v;
    }
    const long double n = values.size();
    const long double mean = sum / n;
    long double deviation = 0;
    for (const double v : values)
        deviation += (v - mean) * (v - mean);
    s.mean = double(mean);
    s.rms = double(std::sqrt(squares / n));
    s.std = double(std::sqrt(deviation / n));
    return s;
}

struct CalibrationCase {
    const char* name;
    Calibration calibration;
};

// The fields are gain, offset and unit. In the first case raw 65535 becomes 65535 * 0.00015259 -
// 5, about 4.99999.
const CalibrationCase kCalibrations[] = {
    {"0..65535 to -5..+5 V", {0.00015259, -5, "V"}},
    {"negative gain swaps min and max", {-0.5, 100, "mA"}},
    {"offset far above the span", {1e-3, 1000, ""}},
    {"tiny gain", {1e-9, 0, "nV"}},
    // Squares of these values pass double's range: the RMS must not.
    {"values near double's range", {2e303, -6e307, "x"}},
};

TEST(SpanStatisticsTest, CalibratedMatchesAPlainComputationOverTheCalibratedSamples)
{
    test::TempDir dir;
    for (const Series& series : kSeries) {
        for (std::size_t c = 0; c < series.channels.size(); ++c)
            dir.WriteSamples(series.name + std::to_string(c) + ".txt", series.channels[c]);
        ChannelStore store;
        test::RecordingHost host;
        ChannelLoader().Load(store, host, 0, {dir.Path(series.name + "0.txt")});
        const TGraphList& list = store.GraphData[0];
        for (const CalibrationCase& k : kCalibrations) {
            // A calibration that is refused would make the comparisons below meaningless, so each
            // case must first pass as valid.
            ASSERT_FALSE(CalibrationProblem(k.calibration)) << k.name;
            for (std::size_t c = 0; c < list.size(); ++c)
                for (const ScanSpan& span : kSpans) {
                    const ChannelStatistics raw = StatisticsOf(list[c], span);
                    if (raw.samples == 0)
                        continue;
                    // Calibrated sees the raw statistics and never the samples, whereas the wanted
                    // result converts each sample before measuring.
                    const CalibratedStatistics got = Calibrated(raw, k.calibration);
                    const CalibratedStatistics want =
                        PlainCalibrated(series.channels[c], span, k.calibration);
                    const std::string what = series.name + std::to_string(c) + " " + k.name +
                                             " from scan " + std::to_string(span.first);
                    // 1e-9 of the value, or of a count near 0, beside the values' own rounding.
                    const auto tolerance = [&](double value) {
                        // For gain 1e-3, offset 1000 and a wanted std of 0 this allows 1e-12 +
                        // 1e-12. A fixed tolerance would be far too loose for the 1e-9 gain.
                        return 1e-9 * (std::abs(value) + std::abs(k.calibration.gain)) +
                               1e-15 * std::abs(k.calibration.offset);
                    };
                    // The bounds are compared exactly: a calibrated bound has to be the converted
                    // raw bound, rounded the same way. The peak-to-peak has to be the difference
                    // of the two calibrated bounds, since gain times the raw difference can differ
                    // in the last bits.
                    EXPECT_EQ(got.min, want.min) << what;
                    EXPECT_EQ(got.max, want.max) << what;
                    EXPECT_EQ(got.peakToPeak, want.peakToPeak) << what;
                    EXPECT_NEAR(got.mean, want.mean, tolerance(want.mean)) << what;
                    EXPECT_NEAR(got.rms, want.rms, tolerance(want.rms)) << what;
                    EXPECT_NEAR(got.std, want.std, tolerance(want.std)) << what;
                    EXPECT_TRUE(std::isfinite(got.rms)) << what;
                }
        }
    }
}

// A rate or calibration on one channel adds its columns to the whole table, and rows without one
// leave those cells empty. At 1000 samples a second, 2 samples last 0.002 s. With gain 0.5 and
// offset -1, samples 1 and 3 become -0.5 and 0.5, so the mean is 0 and both RMS and std are 0.5.
TEST(SpanStatisticsTest, TextGainsTimeAndCalibratedColumnsOnlyWhereSet)
{
    ChannelStore store;
    store.GraphData[0].resize(2);
    for (TGraphData& channel : store.GraphData[0]) {
        // The distance from the first element gives the channel number, so the names are a0.txt
        // and a1.txt.
        channel.FileName = "a" + std::to_string(&channel - store.GraphData[0].data()) + ".txt";
        channel.Samples.assign({1, 3});
        channel.Scans.resize(1);
    }
    store.GraphData[2].resize(1);
    store.GraphData[2][0].FileName = "m0.txt";
    store.Units[0].rate = 1000;
    // One calibration for two channels: a0 has it and a1 does not, though the rate applies to
    // both.
    store.Units[0].calibrations = {Calibration{0.5, -1, "V"}};
    store.Units[2].calibrations = {Calibration{2, 0, ""}};
    EXPECT_EQ(StatisticsText(SpanStatistics(store, {})),
              "Range\tFile\tFirst sample\tSamples\tMin\tMax\tPeak-to-peak\tMean\tRMS\tStd\t"
              "First time\tDuration\tCalibrated min\tCalibrated max\tCalibrated peak-to-peak\t"
              "Calibrated mean\tCalibrated RMS\tCalibrated std\n"
              "Range A\ta0.txt\t0\t2\t1\t3\t2\t2.000\t2.236\t1.000\t"
              "0.000 s\t0.002 s\t-0.5 V\t0.5 V\t1.0 V\t0.0000 V\t0.5000 V\t0.5000 V\n"
              "Range A\ta1.txt\t0\t2\t1\t3\t2\t2.000\t2.236\t1.000\t"
              "0.000 s\t0.002 s\t\t\t\t\t\t\n"
              "Mixed Range\tm0.txt\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n");
}

TEST(SpanStatisticsTest, TheSpanIsPlacedInTimeByItsSampleIndicesOverTheRate)
{
    ChannelStatistics stats;
    // This index does not fit in 32 bits. The exact comparisons hold for a single division by the
    // rate, 2560 / 10000 rounding to the same double as 0.256; multiplying by a rounded 1 / rate
    // could miss it.
    stats.firstSample = 10'000'000'000;
    stats.samples = 2'560;
    const SpanTime time = TimeOf(stats, 10000);
    EXPECT_EQ(time.first, 1e6);
    EXPECT_EQ(time.duration, 0.256);
}

} // namespace
} // namespace orvalis

namespace orvalis {
namespace {

// 256 samples of 65535 sum to 16776960, but their squares reach 1099478073600, well past 32 bits.
// The lengths 13 and 255 are odd, so work done in blocks of two or more leaves a remainder.
TEST(ScanSumsTest, SumOfAScanIsExactAtTheEndsOfTheRange)
{
    const struct {
        const char* name;
        std::vector<std::uint16_t> samples;
    } cases[] = {
        {"all 65535", std::vector<std::uint16_t>(256, 65535)},
        {"all 0", std::vector<std::uint16_t>(256, 0)},
        {"0 and 65535 in turn, 13 of them",
         {0, 65535, 0, 65535, 0, 65535, 0, 65535, 0, 65535, 0, 65535, 0}},
        {"32768 and 32767", std::vector<std::uint16_t>(255, 32768)},
        {"none", {}},
    };
    for (const auto& c : cases) {
        std::uint64_t sum = 0, squares = 0;
        for (const std::uint16_t v : c.samples) {
            sum += v;
            // Widened before multiplying, since two 16-bit values promote to int and 65535 * 65535
            // overflows it.
            squares += std::uint64_t{v} * v;
        }
        // For the empty vector data() may be null; with a count of 0 both sums must be 0.
        const ScanSum s = SumOfScan(c.samples.data(), c.samples.size());
        EXPECT_EQ(s.sum, sum) << c.name;
        EXPECT_EQ(s.squares, squares) << c.name;
    }
}

} // namespace
} // namespace orvalis

namespace orvalis {
namespace {

TEST(ScanSumsTest, MeasureGivesTheBoundsOfEveryLength)
{
    // The lengths run 1, 8, 15 and so on to 253. As the step is odd, they cover each remainder on
    // division by 2, 4, 8, 16 and 32.
    for (std::size_t count = 1; count <= 256; count += 7) {
        std::vector<std::uint16_t> v(count);
        // The multiplier is odd, so the values within a scan are distinct modulo 65536 and each
        // bound occurs once. The count term shifts them by a different amount for each length.
        for (std::size_t i = 0; i < count; ++i)
            v[i] = static_cast<std::uint16_t>((i * 40503u + count * 977u) % 65536u);
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        const ScanMeasure m = MeasureScan(v.data(), count);
        EXPECT_EQ(m.min, *lo) << count;
        EXPECT_EQ(m.max, *hi) << count;
        EXPECT_EQ(m.sum.sum, SumOfScan(v.data(), count).sum) << count;
    }
}

} // namespace
} // namespace orvalis
