/*
 * Checks that the functions which read a channel stop at the samples a failed load really read,
 * although the store keeps its full size with zeros after them. The fixture runs the failing load
 * anew for each test and case, and loaded.read then holds the values that count. The parameterised
 * tests work out their answers from those values and compare sizes, statistics, CSV text, scan
 * search, records and bounds with them. A last test checks a channel loaded without a fault.
 */
#include "ChannelRead.h"
#include "CsvExport.h"
#include "FailedLoads.h"
#include "ScanFind.h"
#include "SpanStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::FailedLoad;
using test::FailedStore;

class FailedLoadReaders : public testing::TestWithParam<FailedLoad> {
protected:
    void SetUp() override
    {
        loaded = test::LoadFailed(dir, GetParam());
        // A fatal failure here keeps the test body from running, so Failed() can index the first
        // channel without a check of its own.
        ASSERT_EQ(loaded.error, GetParam().message);
        ASSERT_EQ(loaded.store.GraphData[0].size(), 1u);
    }
    const TGraphData& Failed() const { return loaded.store.GraphData[0][0]; }
    // Rounds up, so a scan read in part counts: kScanLength + 1 samples make 2 scans, and no
    // samples make 0.
    std::size_t ReadScans() const { return (loaded.read.size() + kScanLength - 1) / kScanLength; }

    test::TempDir dir;
    FailedStore loaded;
};

// The store stays the specified one: sized to the file's lines, zeros past the bad one.
TEST_P(FailedLoadReaders, TheStoreKeepsItsSizeAndTheReadersTheLinesRead)
{
    const TGraphData& channel = Failed();
    EXPECT_EQ(channel.Samples.size(), GetParam().lines);
    EXPECT_EQ(ReadSampleCount(channel), loaded.read.size());
    EXPECT_EQ(ReadScanCount(channel), ReadScans());
    if (!loaded.read.empty() && GetParam().bad) {
        EXPECT_EQ(channel.Samples[loaded.read.size()], 0);
    }
}

TEST_P(FailedLoadReaders, StatisticsCountOnlyTheSamplesRead)
{
    const std::vector<std::uint16_t>& read = loaded.read;
    for (const ScanSpan span : {ScanSpan{}, ScanSpan{1, 3}, ScanSpan{3, 3}, ScanSpan{2, 9}}) {
        SCOPED_TRACE(span.first);
        const ChannelStatistics got = StatisticsOf(Failed(), span);
        const std::size_t first = std::min(read.size(), span.first * kScanLength);
        // The span's last scan is inclusive, hence the + 1. Both ends are cut to the samples read,
        // so a span that starts beyond them has first equal to end.
        const std::size_t end =
            span.Whole() ? read.size() : std::min(read.size(), (span.last + 1) * kScanLength);
        ASSERT_EQ(got.samples, end - first);
        // An empty range has no minimum or maximum to dereference and its mean would divide by
        // zero, so the count is all that is checked.
        if (end == first)
            continue;
        const auto [lo, hi] = std::minmax_element(read.begin() + first, read.begin() + end);
        double sum = 0;
        for (std::size_t j = first; j < end; ++j)
            sum += read[j];
        EXPECT_EQ(got.firstSample, first);
        EXPECT_EQ(got.min, *lo);
        EXPECT_EQ(got.max, *hi);
        EXPECT_NEAR(got.mean, sum / double(end - first), 1e-9);
    }
}

TEST_P(FailedLoadReaders, TheCsvHasEmptyFieldsPastTheLinesRead)
{
    std::string csv;
    WriteCsv(loaded.store, ScanSpan{}, [&](const char* d, std::size_t n) { csv.append(d, n); });
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "f0.txt,g0.txt");
    const auto field = [](const std::vector<std::uint16_t>& values, std::size_t j) {
        return j < values.size() ? std::to_string(values[j]) : std::string();
    };
    // The longer list of values sets the number of rows, not the store's size: with 2 values read
    // and 3 good ones, the third row is an empty field, a comma and a value, and no row follows.
    for (std::size_t j = 0; j < std::max(loaded.good.size(), loaded.read.size()); ++j) {
        ASSERT_TRUE(std::getline(lines, line)) << j;
        ASSERT_EQ(line, field(loaded.read, j) + "," + field(loaded.good, j)) << j;
    }
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_P(FailedLoadReaders, FindLandsOnlyOnScansRead)
{
    const std::vector<std::uint16_t>& read = loaded.read;
    // Zeros past the bad line would meet both Below queries, so a search that ran into them would
    // land on a scan that was not read.
    for (const auto& [condition, value] :
         {std::pair{FindQuery::Condition::Below, 30001}, std::pair{FindQuery::Condition::Below, 1},
          std::pair{FindQuery::Condition::Above, 30098}}) {
        const FindQuery query{false, 0, 0, condition, value};
        // The plain answer, scan by scan over the values read.
        std::vector<std::size_t> meets;
        for (std::size_t k = 0; k < ReadScans(); ++k) {
            const auto from = read.begin() + k * kScanLength;
            const auto to = read.begin() + std::min(read.size(), (k + 1) * kScanLength);
            if (std::any_of(from, to, [&](std::uint16_t v) {
                    return condition == FindQuery::Condition::Below ? v < value : v > value;
                }))
                meets.push_back(k);
        }
        SCOPED_TRACE(value);
        for (std::size_t from = 0; from < 12; ++from) {
            // Neither direction may return the starting scan: if scans 1 and 3 meet the query,
            // starting at 1 finds 3 forward and nothing back, and starting at 3 finds nothing
            // forward and 1 back.
            const auto next = std::upper_bound(meets.begin(), meets.end(), from);
            const auto want = next == meets.end() ? std::nullopt : std::optional(*next);
            EXPECT_EQ(FindNextScan(loaded.store, query, from, 1000), want) << from;
            const auto previous = std::lower_bound(meets.begin(), meets.end(), from);
            const auto wantBack =
                previous == meets.begin() ? std::nullopt : std::optional(*(previous - 1));
            EXPECT_EQ(FindPreviousScan(loaded.store, query, from), wantBack) << from;
        }
    }
}

TEST_P(FailedLoadReaders, RecordsAndBoundsAreThoseOfTheSamplesRead)
{
    const std::vector<std::uint16_t>& read = loaded.read;
    for (std::size_t k = 0; k < ReadScans(); ++k) {
        const auto from = read.begin() + k * kScanLength;
        // The last scan may be read in part and ends at the last value read; the zeros behind it
        // would pull its minimum to 0.
        const auto to = read.begin() + std::min(read.size(), (k + 1) * kScanLength);
        const auto [lo, hi] = std::minmax_element(from, to);
        const ScanRecord record = ReadRecord(Failed(), k);
        EXPECT_EQ(record.Baseline, *lo) << k;
        EXPECT_EQ(record.Baseline + record.DataSpan, *hi) << k;
    }
    const ScanBounds bounds = ReadBounds(Failed());
    // Has to come before the last two checks, which would dereference the end of an empty vector.
    if (read.empty()) {
        EXPECT_TRUE(bounds.Empty());
        return;
    }
    EXPECT_EQ(bounds.min, *std::min_element(read.begin(), read.end()));
    EXPECT_EQ(bounds.max, *std::max_element(read.begin(), read.end()));
}

INSTANTIATE_TEST_SUITE_P(EveryFailure, FailedLoadReaders, testing::ValuesIn(test::kFailedLoads),
                         [](const auto& row) { return std::string(row.param.name); });

// A channel loaded whole, and one of the readers' cases that a follow append makes:
// every sample counts.
TEST(FailedLoadReaders, AWholeChannelIsReadWhole)
{
    test::TempDir dir;
    ChannelStore store;
    test::RecordingHost host;
    std::vector<int> values;
    for (int j = 0; j < 700; ++j)
        values.push_back(j % 300);
    ChannelLoader().Load(store, host, 0, {dir.WriteSamples("w0.txt", values)});
    const TGraphData& channel = store.GraphData[0][0];
    EXPECT_EQ(ReadSampleCount(channel), 700u);
    // 700 does not divide by 3, so the scans are not all full, yet after a whole load the partly
    // filled one counts as read and as finished.
    EXPECT_EQ(ReadScanCount(channel), 3u);
    EXPECT_EQ(FinishedScanCount(channel), 3u);
    EXPECT_EQ(ReadBounds(channel), (ScanBounds{0, 299}));
}

} // namespace
} // namespace orvalis
