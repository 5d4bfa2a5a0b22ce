// Statistics, find and the min/max levels cut into pieces for threads give exactly what
// one thread gives, wherever the pieces' boundaries fall. The suite also runs under
// ORVALIS_THREADS=1 and =4, which the default split and UsableThreads() follow.
#include "ChannelLoader.h"
#include "ChannelRead.h"
#include "FailedLoads.h"
#include "RecordingHost.h"
#include "ScanFind.h"
#include "ScanLevels.h"
#include "ScanPieces.h"
#include "SpanStatistics.h"
#include "TempDir.h"
#include "TestChannels.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using Condition = FindQuery::Condition;

constexpr ScanSplit kOneThread{1, 0, 0};

// Against one thread: the usable threads, and counts that put a boundary every few
// scans, down to a scan a piece over the small fixtures.
std::vector<ScanSplit> Splits()
{
    return {{UsableThreads(), 0, 0}, {2, 0, 0}, {3, 0, 0}, {7, 0, 0}, {64, 0, 0}};
}

std::string Named(const ScanSplit& split)
{
    return std::to_string(split.threads) + " threads";
}

TEST(MeasuresOnThreads, PiecesCoverTheRunInOrderAndOnlyLongRunsSplit)
{
    for (const auto& [first, end, n] :
         {std::array<std::size_t, 3>{0, 10, 3}, {5, 6, 1}, {7, 71, 7}, {1, 1'000'003, 15}}) {
        std::size_t at = first;
        for (std::size_t i = 0; i < n; ++i) {
            const ScanPiece piece = PieceOf(first, end, i, n);
            EXPECT_EQ(piece.first, at) << first << "-" << end << " piece " << i;
            EXPECT_LE(piece.end - piece.first, (end - first + n - 1) / n);
            EXPECT_GE(piece.end - piece.first, (end - first) / n);
            at = piece.end;
        }
        EXPECT_EQ(at, end);
    }
    const ScanSplit usual{8, ScanSplit::kLeastScans, ScanSplit::kStartScans};
    EXPECT_EQ(usual.Pieces(ScanSplit::kLeastScans), 1u);
    EXPECT_EQ(usual.Pieces(ScanSplit::kLeastScans + 1), 2u); // sqrt(7.6) rounded down
    EXPECT_EQ(usual.Pieces(36 * ScanSplit::kStartScans), 6u);
    EXPECT_EQ(usual.Pieces(100 * ScanSplit::kStartScans), 8u);
    EXPECT_EQ((ScanSplit{2, 0, ScanSplit::kStartScans}.Pieces(3)), 2u);
    EXPECT_EQ((ScanSplit{1, 0, 0}.Pieces(5'000'000)), 1u);
    EXPECT_EQ((ScanSplit{8, 0, 0}.Pieces(3)), 3u);
    EXPECT_EQ(ScanSplit::Usable().threads, UsableThreads());
}

void ExpectIdentical(const ChannelStatistics& got, const ChannelStatistics& want,
                     const std::string& what)
{
    EXPECT_EQ(got.firstSample, want.firstSample) << what;
    EXPECT_EQ(got.samples, want.samples) << what;
    EXPECT_EQ(got.min, want.min) << what;
    EXPECT_EQ(got.max, want.max) << what;
    // Bit for bit: the same totals give the same doubles.
    EXPECT_EQ(got.mean, want.mean) << what;
    EXPECT_EQ(got.rms, want.rms) << what;
    EXPECT_EQ(got.std, want.std) << what;
}

// Random full-range samples: any piece's extremes and sums differ from its neighbour's.
std::vector<int> Noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int> v(n);
    for (int& x : v)
        x = static_cast<int>(random() % 65536);
    return v;
}

const ScanSpan kSpans[] = {{}, {0, 0}, {1, 3}, {5, 68}, {69, 69}, {2, 1000}, {70, 70}};

// Channels loaded (their scans summed), the same made without sums (read from the
// samples), and every failed load (summed scans, then a partial one from its samples).
TEST(MeasuresOnThreads, StatisticsAreThoseOfOneThread)
{
    test::TempDir dir;
    const std::vector<std::vector<int>> channels = {Noise(70 * 256 + 77, 1), Noise(3 * 256, 2),
                                                    Noise(100, 3), Noise(64 * 256, 4)};
    std::vector<ChannelStore> stores(2);
    for (std::size_t c = 0; c < channels.size(); ++c)
        dir.WriteSamples("n" + std::to_string(c) + ".txt", channels[c]);
    test::RecordingHost host;
    LoadChannelSet(stores[0], host, 0, {dir.Path("n0.txt")});
    for (const std::vector<int>& samples : channels)
        stores[1].GraphData[2].push_back(
            test::Channel("plain.txt", std::vector<std::uint16_t>(samples.begin(), samples.end())));
    for (const test::FailedLoad& failed : test::kFailedLoads) {
        test::TempDir failedDir;
        stores.push_back(test::LoadFailed(failedDir, failed).store);
    }
    for (std::size_t s = 0; s < stores.size(); ++s) {
        for (const ScanSpan span : kSpans) {
            const std::vector<StatisticsRow> want = SpanStatistics(stores[s], span, kOneThread);
            for (const ScanSplit& split : Splits()) {
                const std::string what = "store " + std::to_string(s) + ", scans " +
                                         std::to_string(span.first) + "-" +
                                         std::to_string(span.last) + ", " + Named(split);
                const std::vector<StatisticsRow> got = SpanStatistics(stores[s], span, split);
                ASSERT_EQ(got.size(), want.size()) << what;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    ExpectIdentical(got[i].stats, want[i].stats, what);
                    const TGraphData& channel =
                        stores[s].GraphData[std::size_t(got[i].range)][got[i].channel];
                    ExpectIdentical(StatisticsOf(channel, span, split), want[i].stats,
                                    what + ", alone");
                }
            }
        }
    }
}

// Two channels of 200 scans of 1000 with a sample of 2000 (or 10) in the given scans.
struct Mark {
    std::size_t channel;
    std::size_t scan;
};
ChannelStore MarkedStore(const std::vector<Mark>& marks, int value)
{
    ChannelStore store;
    for (std::size_t c = 0; c < 2; ++c) {
        std::vector<std::uint16_t> v(200 * kScanLength, 1000);
        for (const Mark& mark : marks)
            if (mark.channel == c)
                v[mark.scan * kScanLength + 100] = static_cast<std::uint16_t>(value);
        store.GraphData[c].push_back(test::Channel("m.txt", v));
    }
    return store;
}

// Where a mark lies, from the pieces of the scans searched.
enum class At { FirstSearched, LastOfPiece0, FirstOfPiece1, LastOfPiece1, FirstOfPiece2, Last };

std::size_t ScanAt(At at, std::size_t first, std::size_t end, std::size_t pieces)
{
    const auto piece = [&](std::size_t i) {
        return PieceOf(first, end, std::min(i, pieces - 1), pieces);
    };
    switch (at) {
    case At::FirstSearched: return first;
    case At::LastOfPiece0: return piece(0).end - 1;
    case At::FirstOfPiece1: return piece(1).first;
    case At::LastOfPiece1: return piece(1).end - 1;
    case At::FirstOfPiece2: return piece(2).first;
    case At::Last: return end - 1;
    }
    return first;
}

struct FindCase {
    const char* name;
    std::vector<std::pair<std::size_t, At>> marks; // channel, where
};

const FindCase kFindCases[] = {
    {"none", {}},
    {"the first scan searched", {{0, At::FirstSearched}}},
    {"the last scan of a piece", {{0, At::LastOfPiece0}}},
    {"the first scan of the next", {{1, At::FirstOfPiece1}}},
    {"both sides of a boundary", {{1, At::LastOfPiece0}, {0, At::FirstOfPiece1}}},
    {"a later channel's earlier", {{0, At::FirstOfPiece2}, {1, At::LastOfPiece1}}},
    {"in every piece", {{0, At::LastOfPiece0}, {0, At::LastOfPiece1}, {1, At::Last}}},
    {"only the last scan", {{1, At::Last}}},
};

TEST(MeasuresOnThreads, FindGivesTheScanOneThreadFindsWhereverPiecesSplit)
{
    constexpr std::size_t kFrom = 3;
    constexpr std::size_t kLastNext = 190; // the slider's maximum
    for (const FindCase& c : kFindCases) {
        for (const ScanSplit& split : Splits()) {
            for (const bool above : {true, false}) {
                const std::string what =
                    std::string(c.name) + ", " + Named(split) + (above ? ", above" : ", below");
                const FindQuery query{true, 0, 0, above ? Condition::Above : Condition::Below,
                                      above ? 1500 : 500};
                // Next searches scans kFrom + 1 .. kLastNext, previous 0 .. kLastNext - 1.
                for (const bool next : {true, false}) {
                    const std::size_t first = next ? kFrom + 1 : 0;
                    const std::size_t end = next ? kLastNext + 1 : kLastNext;
                    const std::size_t pieces = std::min(split.threads, end - first);
                    std::vector<Mark> marks;
                    for (const auto& [channel, at] : c.marks)
                        marks.push_back({channel, ScanAt(at, first, end, pieces)});
                    const ChannelStore store = MarkedStore(marks, above ? 2000 : 10);
                    std::optional<std::size_t> want;
                    for (const Mark& mark : marks)
                        if (!want || (next ? mark.scan < *want : mark.scan > *want))
                            want = mark.scan;
                    const auto find = [&](ScanSplit s) {
                        return next ? FindNextScan(store, query, kFrom, kLastNext, s)
                                    : FindPreviousScan(store, query, kLastNext, s);
                    };
                    EXPECT_EQ(find(kOneThread), want) << what << (next ? ", next" : ", previous");
                    EXPECT_EQ(find(split), want) << what << (next ? ", next" : ", previous");
                }
            }
        }
    }
}

// A failed load's last scan read is found from its samples, after its channel's records,
// at every place it can take among the pieces.
TEST(MeasuresOnThreads, FindOverAFailedLoadIsThatOfOneThread)
{
    for (const test::FailedLoad& failed : test::kFailedLoads) {
        test::TempDir dir;
        const ChannelStore store = test::LoadFailed(dir, failed).store;
        const std::size_t scans = ReadScanCount(store.GraphData[0][0]) + 2;
        for (const FindQuery& query : {FindQuery{true, 0, 0, Condition::Above, 30090},
                                       FindQuery{false, 0, 0, Condition::Below, 30005},
                                       FindQuery{true, 0, 0, Condition::Above, 1690}}) {
            for (const ScanSplit& split : Splits()) {
                // Every start near either end of the channel.
                for (std::size_t from = 0; from < scans;
                     from = from == 8 ? std::max<std::size_t>(9, scans - 5) : from + 1) {
                    const std::string what = std::string(failed.name) + ", " + Named(split) +
                                             ", from " + std::to_string(from);
                    EXPECT_EQ(FindNextScan(store, query, from, scans, split),
                              FindNextScan(store, query, from, scans, kOneThread))
                        << what;
                    EXPECT_EQ(FindPreviousScan(store, query, from, split),
                              FindPreviousScan(store, query, from, kOneThread))
                        << what;
                }
            }
        }
    }
}

std::vector<ScanRecord> RandomRecords(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<ScanRecord> records(count);
    for (ScanRecord& r : records) {
        r.Baseline = std::uint16_t(random() % 65536);
        r.DataSpan = std::uint16_t(random() % (65536 - r.Baseline));
    }
    return records;
}

void ExpectSameLevels(const ScanLevels& got, const ScanLevels& want, const std::string& what)
{
    ASSERT_EQ(got.Covered(), want.Covered()) << what;
    ASSERT_EQ(got.LevelCount(), want.LevelCount()) << what;
    for (std::size_t l = 0; l < got.LevelCount(); ++l)
        EXPECT_EQ(got.Level(l), want.Level(l)) << what << ", level " << l;
}

// Built whole, and grown from counts that end mid-group, as a followed channel grows.
TEST(MeasuresOnThreads, LevelsAreThoseOfOneThread)
{
    const std::vector<ScanRecord> records = RandomRecords(3 * 4096 + 16 * 5 + 7, 9);
    const std::vector<std::vector<std::size_t>> steps = {
        {records.size()}, {15, 16, 17}, {255, 4097, records.size()}, {1000, records.size() - 1}};
    for (const std::vector<std::size_t>& counts : steps) {
        for (const ScanSplit& split : Splits()) {
            ScanLevels want;
            ScanLevels got;
            for (const std::size_t count : counts) {
                want.Update(records.data(), count, kOneThread);
                got.Update(records.data(), count, split);
                ExpectSameLevels(got, want, Named(split) + ", to " + std::to_string(count));
            }
        }
    }
}

// Past the least run that splits, the default split (UsableThreads()) against one
// thread. Find and statistics read only scans whose samples exist, and a fixture that
// long would hold half a gigabyte: the splits above stand in for theirs.
TEST(MeasuresOnThreads, OverAMillionScansTheDefaultSplitGivesTheSameLevels)
{
    const std::size_t scans = ScanSplit::kLeastScans + 4099;
    const std::vector<ScanRecord> records = RandomRecords(scans, 11);
    ScanLevels want;
    ScanLevels got;
    want.Update(records.data(), scans, kOneThread);
    got.Update(records.data(), scans);
    ExpectSameLevels(got, want, "default split");
}

} // namespace
} // namespace orvalis
