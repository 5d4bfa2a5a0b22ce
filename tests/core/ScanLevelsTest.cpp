#include "ScanLevels.h"
#include "ChannelLoader.h"
#include "ChannelScans.h"
#include "Errors.h"
#include "RecordingHost.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::RecordingHost;
using test::TempDir;

std::vector<ScanRecord> RandomRecords(std::size_t count, std::mt19937& random)
{
    std::vector<ScanRecord> records(count);
    for (ScanRecord& r : records) {
        r.Baseline = std::uint16_t(random() % 65536);
        r.DataSpan = std::uint16_t(random() % (65536 - r.Baseline));
    }
    return records;
}

// Against a plain reading of every record in the run.
void ExpectSameBounds(const ScanLevels& levels, const std::vector<ScanRecord>& records,
                      std::size_t first, std::size_t end)
{
    const std::size_t clamped = std::min(end, records.size());
    const ScanBounds direct =
        first < clamped ? RecordBounds(records.data(), first, clamped) : ScanBounds{};
    ASSERT_EQ(levels.Bounds(records.data(), records.size(), first, end), direct)
        << "scans " << first << " to " << end << " of " << records.size();
}

// Runs that start and end on and off every level's groups, and random ones.
void ExpectEveryRunAgrees(const ScanLevels& levels, const std::vector<ScanRecord>& records,
                          std::mt19937& random)
{
    const std::size_t n = records.size();
    std::vector<std::pair<std::size_t, std::size_t>> runs = {{0, n}, {0, n + 5}, {n, n + 1}};
    for (std::size_t group = 1; group <= n; group *= ScanLevels::kFactor)
        for (std::size_t first : {std::size_t{0}, group, group - 1, group + 1})
            for (std::size_t end : {n, n - n % group, 2 * group + 1, 3 * group - 1})
                if (first <= end)
                    runs.emplace_back(first, end);
    for (int i = 0; i < 300 && n > 0; ++i) {
        const std::size_t a = random() % n;
        const std::size_t b = a + random() % (n - a + 1);
        runs.emplace_back(a, b);
    }
    for (const auto& [first, end] : runs)
        ExpectSameBounds(levels, records, first, end);
}

TEST(ScanLevels, BoundsMatchTheRecordsAtEveryLevel)
{
    std::mt19937 random(25);
    for (const std::size_t count :
         {0u, 1u, 15u, 16u, 17u, 255u, 256u, 257u, 4095u, 4096u, 70001u}) {
        SCOPED_TRACE(count);
        const std::vector<ScanRecord> records = RandomRecords(count, random);
        ScanLevels levels;
        levels.Update(records.data(), records.size());
        EXPECT_EQ(levels.Covered(), count);
        std::size_t expectedLevels = 0;
        for (std::size_t group = 16; group <= count; group *= 16)
            ++expectedLevels;
        EXPECT_EQ(levels.LevelCount(), expectedLevels);
        ExpectEveryRunAgrees(levels, records, random);
    }
}

// A followed log's last scans are rewritten and more are appended: only the entries
// from the first changed scan on are recomputed, and they equal a fresh build's.
TEST(ScanLevels, RefreshFromAScanEqualsAFreshBuild)
{
    std::mt19937 random(7);
    struct Case {
        const char* name;
        std::size_t before, changedFrom, after;
    };
    const Case cases[] = {
        {"the last scan rewritten, many appended", 5000, 4999, 9000},
        {"from a group's first scan", 4096, 4096, 4097},
        {"from the middle, none appended", 70000, 300, 70000},
        {"from nothing", 0, 0, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScanRecord> records = RandomRecords(c.before, random);
        TGraphData channel;
        channel.Scans.resize(records.size());
        for (std::size_t k = 0; k < records.size(); ++k)
            channel.Scans.Record(k) = records[k];
        channel.Levels.RefreshFrom(channel.Scans, 0);
        const std::vector<ScanRecord> tail = RandomRecords(c.after - c.changedFrom, random);
        channel.Scans.resize(c.after);
        for (std::size_t k = c.changedFrom; k < c.after; ++k)
            channel.Scans.Record(k) = tail[k - c.changedFrom];
        ScansChangedFrom(channel, c.changedFrom);

        const std::vector<ScanRecord> now(channel.Scans.Records(),
                                          channel.Scans.Records() + channel.Scans.size());
        ScanLevels fresh;
        fresh.Update(now.data(), now.size());
        ASSERT_EQ(channel.Levels.LevelCount(), fresh.LevelCount());
        for (std::size_t l = 0; l < fresh.LevelCount(); ++l)
            EXPECT_EQ(channel.Levels.Level(l), fresh.Level(l)) << "level " << l;
        EXPECT_EQ(channel.Levels.Covered(), c.after);
        ExpectEveryRunAgrees(channel.Levels, now, random);
    }
}

// Levels that cover fewer scans than there are records serve only those they cover.
TEST(ScanLevels, ScansBeyondWhatIsCoveredAreReadFromTheRecords)
{
    std::mt19937 random(3);
    std::vector<ScanRecord> records = RandomRecords(5000, random);
    ScanLevels levels;
    levels.Update(records.data(), records.size());
    levels.Truncate(1000);
    EXPECT_EQ(levels.Covered(), 1000u);
    for (std::size_t k = 1000; k < records.size(); ++k)
        records[k] = {0, 65535}; // rewritten after the levels were cut
    ExpectEveryRunAgrees(levels, records, random);
    // Fewer records than covered (a list cut short): the levels past them are not used.
    records.resize(700);
    ExpectEveryRunAgrees(levels, records, random);
    // Moved from, a pyramid covers nothing.
    ScanLevels moved = std::move(levels);
    EXPECT_EQ(levels.Covered(), 0u);
    EXPECT_EQ(moved.Covered(), 1000u);
}

// The loader leaves levels over every record of a complete channel, and none that
// summarise records a failed or repeated load rewrote.
TEST(ScanLevels, TheLoaderBuildsThemAndNeverLeavesThemStale)
{
    TempDir dir;
    std::string big;
    std::string bad;
    for (int i = 0; i < 300 * 256; ++i) {
        big += std::to_string((i * 7919) % 65536) + "\n";
        bad += std::to_string(i % 9000) + "\n";
    }
    dir.Write("run0.txt", big);
    dir.Write("run1.txt", big.substr(0, big.size() / 3));
    ChannelStore store;
    RecordingHost host;
    LoadChannelSet(store, host, 0, {dir.Path("run0.txt")});
    ASSERT_EQ(store.GraphData[0].size(), 2u);
    for (const TGraphData& channel : store.GraphData[0]) {
        EXPECT_EQ(channel.Levels.Covered(), channel.Scans.size()) << channel.FileName;
        EXPECT_GT(channel.Levels.LevelCount(), 0u) << channel.FileName;
    }
    // The same range again: channel 0 fails at a bad line in scan 200.
    TempDir other;
    other.Write("run0.txt", bad.substr(0, bad.find('\n', 200 * 256 * 3)) + "\nx\n");
    EXPECT_THROW(LoadChannelSet(store, host, 0, {other.Path("run0.txt")}), Exception);
    const TGraphData& failed = store.GraphData[0][0];
    const std::vector<ScanRecord> records(failed.Scans.Records(),
                                          failed.Scans.Records() + failed.Scans.size());
    std::mt19937 random(1);
    ExpectEveryRunAgrees(failed.Levels, records, random);
}

} // namespace
} // namespace orvalis
