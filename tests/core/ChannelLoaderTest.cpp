/*
 * Runs LoadChannelSet on sample files in temporary folders and checks both the filled ChannelStore
 * and the calls a RecordingHost noted. A dropped path only names the series: loading starts at
 * channel 0 and goes up to the first number without a file. While loading, the scan selector's
 * maximum is set; afterwards come the repaint request and the graph height, which follow from the
 * largest span and channel count over the ranges. Later tests load twice into one store, to show
 * which old entries are replaced, kept or visible halfway.
 */
#include "ChannelLoader.h"
#include "ErrorOf.h"
#include "RecordingHost.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::ErrorOf;
using test::FileNames;
using test::Ramp;
using test::RecordingHost;
using test::TempDir;

// Every invariant of a completely loaded channel, against the values of its file.
void ExpectComplete(const TGraphData& channel, const std::vector<int>& values)
{
    // The sizes are asserted first so that the indexing below stays in range. A failed ASSERT
    // leaves only this helper, not the test that called it.
    ASSERT_EQ(channel.Samples.size(), values.size());
    // A partly filled last scan counts as one: 256 values give 1 scan, 257 give 2.
    ASSERT_EQ(channel.Scans.size(), (values.size() + 255) / 256);
    for (std::size_t j = 0; j < values.size(); ++j) {
        ASSERT_EQ(channel.Samples[j], values[j]) << "sample " << j;
        ASSERT_EQ(channel.Scans[j / 256].Values[j % 256], values[j]) << "sample " << j;
    }
    for (std::size_t k = 0; k < channel.Scans.size(); ++k) {
        const auto first = values.begin() + static_cast<std::ptrdiff_t>(k * 256);
        // The last scan's range stops at the final value, so the zeros that pad the scan must not
        // pull its Baseline down.
        const auto last =
            values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), k * 256 + 256));
        const auto [lo, hi] = std::minmax_element(first, last);
        EXPECT_EQ(channel.Scans[k].Baseline, *lo) << "scan " << k;
        EXPECT_EQ(channel.Scans[k].DataSpan, *hi - *lo) << "scan " << k;
    }
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    EXPECT_EQ(channel.Baseline, *lo);
    EXPECT_EQ(channel.Span, *hi - *lo);
}

// One folder layout and one drop, with the channels expected from it. The dropped path need not
// exist: DotInFolder drops run5 where only run0 and run1 were written.
struct SeriesCase {
    const char* name;
    std::vector<std::string> files; // a trailing "/" makes a folder
    std::vector<std::string> dropped;
    std::vector<std::string> loaded; // FileName of each channel, in order
};

TEST(LoadChannelSet, LoadsChannelsFromZeroUpToTheFirstMissingFile)
{
    const std::vector<std::string> run0to9 = {"run0.txt", "run1.txt", "run2.txt", "run3.txt",
                                              "run4.txt", "run5.txt", "run6.txt", "run7.txt",
                                              "run8.txt", "run9.txt"};
    std::vector<std::string> withRun12 = run0to9;
    withRun12.push_back("run12.txt");
    // The digits at the end of the stem are replaced by a plain channel number: ch01.txt leads to
    // ch0.txt, not ch00.txt, and 123.txt to 0.txt. A name without digits gets the number appended,
    // and a dot in a folder name does not start an extension. A folder with a channel's name ends
    // the series like a missing file.
    const SeriesCase cases[] = {
        {"DropInTheMiddle", withRun12, {"run5.txt"}, run0to9},
        {"DropChannelZero", withRun12, {"run0.txt"}, run0to9},
        {"DropBeyondTheFirstGap", withRun12, {"run12.txt"}, run0to9},
        {"Gap", {"run0.txt", "run1.txt", "run3.txt"}, {"run3.txt"}, {"run0.txt", "run1.txt"}},
        {"OnlyFirstPathUsed",
         {"run0.txt", "run1.txt", "log0.txt"},
         {"run1.txt", "log0.txt"},
         {"run0.txt", "run1.txt"}},
        {"ZeroPadded", {"ch00.txt", "ch01.txt", "ch0.txt"}, {"ch01.txt"}, {"ch0.txt"}},
        {"NoDigits", {"log.txt", "log0.txt"}, {"log.txt"}, {"log0.txt"}},
        {"NoExtension", {"run7", "run0", "run1"}, {"run7"}, {"run0", "run1"}},
        {"OnlyDigits", {"123.txt", "0.txt"}, {"123.txt"}, {"0.txt"}},
        {"DotInFolder", {"v1.2/run0", "v1.2/run1"}, {"v1.2/run5"}, {"run0", "run1"}},
        {"FolderIsNoFile", {"run0.txt", "run1.txt/", "run2.txt"}, {"run0.txt"}, {"run0.txt"}},
        {"DroppedFolderOfTheSeries", {"run0.txt", "run1.txt/"}, {"run1.txt"}, {"run0.txt"}},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::map<std::string, int> valueOf;
        for (const std::string& file : c.files) {
            if (file.back() == '/') {
                std::filesystem::create_directories(dir.Path(file));
            } else {
                // Values count up from 1, so the single sample in a channel tells which file it
                // was read from.
                const int value = static_cast<int>(valueOf.size()) + 1;
                valueOf[std::filesystem::path(file).filename().string()] = value;
                dir.WriteSamples(file, {value});
            }
        }
        std::vector<std::string> dropped;
        for (const std::string& file : c.dropped)
            dropped.push_back(dir.Path(file));
        ChannelStore store;
        RecordingHost host;
        LoadChannelSet(store, host, 1, dropped);
        EXPECT_EQ(FileNames(store.GraphData[1]), c.loaded);
        // A FileName that was never written would get 0 from the map, which no file holds, so it
        // fails here too.
        for (const TGraphData& channel : store.GraphData[1])
            EXPECT_EQ(channel.Samples, BigVector<std::uint16_t>{static_cast<std::uint16_t>(
                                           valueOf[channel.FileName])})
                << channel.FileName;
        // The load went into range 1; its neighbours must stay untouched.
        EXPECT_TRUE(store.GraphData[0].empty());
        EXPECT_TRUE(store.GraphData[2].empty());
    }
}

// One file's values with the scan count and selector maximum they lead to. The two differ in
// rounding: scans round up, while the maximum counts full scans only, less one.
struct StatisticsCase {
    const char* name;
    std::vector<int> values;
    std::size_t scans;
    std::int32_t selectorMax; // 118 = left as it was
};

TEST(LoadChannelSet, BuildsScansAndStatistics)
{
    // 300 values make 2 scans but a maximum of 300 / 256 - 1 = 0. Below 256 values the result is
    // -1, which leaves the selector at 118. In 119Scans the maximum is really 118.
    const StatisticsCase cases[] = {
        {"TenSeventyForty", {10, 70, 40}, 1, 118},
        {"OneLine", {5}, 1, 118},
        {"255Lines", Ramp(255, 3, 11), 1, 118},
        {"256Lines", Ramp(256, 1000, 7), 1, 0},
        {"257Lines", Ramp(257, 1000, 7), 2, 0},
        {"512Lines", Ramp(512, 60000, 13), 2, 1},
        {"EqualSamples", std::vector<int>(300, 500), 2, 0},
        {"All65535", std::vector<int>(600, 65535), 3, 1},
        {"FullRange", {65535, 0, 65535}, 1, 118},
        {"119Scans", Ramp(119 * 256, 17, 7919), 119, 118},
    };
    for (const StatisticsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ChannelStore store;
        RecordingHost host;
        LoadChannelSet(store, host, 0, {dir.WriteSamples("s0.txt", c.values)});
        ASSERT_EQ(store.GraphData[0].size(), 1u);
        const TGraphData& channel = store.GraphData[0][0];
        EXPECT_EQ(channel.Scans.size(), c.scans);
        ExpectComplete(channel, c.values);
        EXPECT_EQ(host.Selector.Max(), c.selectorMax);
        // The host is told the raw result, -1 included, before anything else happens; whether the
        // selector takes it is checked separately above.
        EXPECT_EQ(host.Calls.front(),
                  "SetScanMax " + std::to_string(static_cast<int>(c.values.size() / 256) - 1));
    }
}

TEST(LoadChannelSet, StatisticsOfTheSpecimenChannel)
{
    TempDir dir;
    ChannelStore store;
    RecordingHost host;
    LoadChannelSet(store, host, 2, {dir.WriteSamples("s0.txt", {10, 70, 40})});
    const TGraphData& channel = store.GraphData[2][0];
    EXPECT_EQ(channel.Baseline, 10);
    EXPECT_EQ(channel.Span, 60);
    EXPECT_EQ(channel.Scans[0].Baseline, 10);
    EXPECT_EQ(channel.Scans[0].DataSpan, 60);
    EXPECT_EQ(store.MaxSpan, 60);
    // The height is one strip of 60 + 8, with no label band, plus 16, which makes 84.
    EXPECT_EQ(host.Calls,
              (std::vector<std::string>{"SetScanMax -1", "RequestRepaint", "SetGraphHeight 84"}));
}

TEST(LoadChannelSet, SecondDropReplacesALongerRange)
{
    TempDir dir;
    for (int n = 0; n < 8; ++n)
        dir.WriteSamples("old" + std::to_string(n) + ".txt", Ramp(300, n * 100));
    // The new files are both shorter and longer than the old 300 values: entry 0 must go from 2
    // scans to 1, entry 1 from 2 to 3.
    const std::vector<std::vector<int>> fresh = {{7, 8}, Ramp(600, 40000, 3), {65535}};
    for (int n = 0; n < 3; ++n)
        dir.WriteSamples("new" + std::to_string(n) + ".txt", fresh[static_cast<std::size_t>(n)]);
    ChannelStore store;
    RecordingHost host;
    LoadChannelSet(store, host, 0, {dir.Path("old0.txt")});
    ASSERT_EQ(store.GraphData[0].size(), 8u);
    // Dropping the last channel still loads the series from new0.txt, and the five surplus old
    // channels must go.
    LoadChannelSet(store, host, 0, {dir.Path("new2.txt")});
    ASSERT_EQ(FileNames(store.GraphData[0]),
              (std::vector<std::string>{"new0.txt", "new1.txt", "new2.txt"}));
    for (std::size_t n = 0; n < 3; ++n)
        ExpectComplete(store.GraphData[0][n], fresh[n]);
    // Entry 0 is reused, but its scan holds only the new samples: past them it reads 0,
    // nothing of the earlier load.
    EXPECT_EQ(store.GraphData[0][0].Scans[0].Values[2], 0);
    EXPECT_EQ(store.GraphData[0][2].Scans[0].Values[1], 0);
}

TEST(LoadChannelSet, MaxSpanAndHeightCoverAllRanges)
{
    TempDir dir;
    ChannelStore store;
    RecordingHost host;
    dir.WriteSamples("a0.txt", {0, 30});
    dir.WriteSamples("a1.txt", {5, 105});
    dir.WriteSamples("a2.txt", {1});
    LoadChannelSet(store, host, 0, {dir.Path("a0.txt")});
    // The spans are 30, 100 and 0, so the largest comes from a channel other than the dropped one.
    EXPECT_EQ(store.MaxSpan, 100);
    EXPECT_EQ(host.Height, 3 * 108 + 16);

    for (int n = 0; n < 5; ++n)
        dir.WriteSamples("b" + std::to_string(n) + ".txt", {10, 20});
    LoadChannelSet(store, host, 1, {dir.Path("b0.txt")});
    EXPECT_EQ(store.GraphData[0].size(), 3u);
    EXPECT_EQ(store.MaxSpan, 100);
    // The strip count is that of the longest range, 5 against 3, not the sum of 8; the span still
    // comes from range 0.
    EXPECT_EQ(host.Height, 5 * 108 + 16);

    // A smaller span dropped over the range that held the largest lowers MaxSpan.
    dir.WriteSamples("c0.txt", {1, 2});
    LoadChannelSet(store, host, 0, {dir.Path("c0.txt")});
    EXPECT_EQ(FileNames(store.GraphData[0]), std::vector<std::string>{"c0.txt"});
    EXPECT_EQ(store.GraphData[1].size(), 5u);
    // Range 0 now has a span of 1, so the five channels of range 1 set both numbers: strips of 10
    // + 8.
    EXPECT_EQ(store.MaxSpan, 10);
    EXPECT_EQ(host.Height, 5 * 18 + 16);
}

// Strips advance by MaxSpan + B + 8, B the painter's label band: the height leaves room
// for all of them, the last strip included.
TEST(LoadChannelSet, HeightCountsTheLabelBandOfEveryStrip)
{
    // The span is 100 in these cases, so a band of 12 gives strips of 100 + 12 + 8 = 120.
    struct Case {
        const char* name;
        int channels;
        std::int32_t band;
        std::int32_t height;
    };
    static const Case cases[] = {
        {"no band", 3, 0, 3 * 108 + 16},
        {"band of 12", 3, 12, 3 * 120 + 16},
        {"40 channels", 40, 13, 40 * 121 + 16},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (int n = 0; n < c.channels; ++n)
            dir.WriteSamples("s" + std::to_string(n) + ".txt", {5, 105});
        ChannelStore store;
        RecordingHost host;
        // The band has to be set before loading, since the height is worked out at the end of the
        // load.
        host.LabelBand = c.band;
        LoadChannelSet(store, host, 1, {dir.Path("s0.txt")});
        EXPECT_EQ(host.Height, c.height) << c.name;
    }
}

TEST(LoadChannelSet, SeriesWithoutChannelZeroKeepsTheRangeAndFinishesTheDrop)
{
    TempDir dir;
    ChannelStore store;
    RecordingHost host;
    LoadChannelSet(store, host, 2, {dir.WriteSamples("run0.txt", {0, 50})});
    store.MaxSpan = 7; // recomputed even when nothing is loaded
    // Drops the calls of the first load, so that the list below holds only those of the failed
    // drop.
    host.Calls.clear();
    LoadChannelSet(store, host, 2, {dir.WriteSamples("other1.txt", {1, 2})});
    EXPECT_EQ(FileNames(store.GraphData[2]), std::vector<std::string>{"run0.txt"});
    EXPECT_EQ(store.MaxSpan, 50);
    // There is no SetScanMax because no file was read, yet repaint and height still follow: one
    // strip of 50 + 8, plus 16, is 74.
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"NoChannelZero " + dir.Path("other0.txt"),
                                                    "RequestRepaint", "SetGraphHeight 74"}));
    // The note shows the file name without its folder, although the host was given the full path.
    EXPECT_EQ(MissingSeriesNote(dir.Path("other0.txt")),
              "No other0.txt: a series starts at channel 0");
}

// The selector at 40 and files of 2560 lines: the maximum becomes 9, the position
// moves to 9 and the reader runs during the load, seeing channel 0 half rebuilt.
TEST(LoadChannelSet, ReaderRunFromTheSelectorSeesThePartialEntry)
{
    struct Case {
        const char* name;
        bool reused;
    };
    for (const Case c : {Case{"NewEntry", false}, Case{"ReusedEntry", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ChannelStore store;
        RecordingHost host;
        if (c.reused) {
            LoadChannelSet(store, host, 0,
                           {dir.WriteSamples("old0.txt", std::vector<int>(300, 7))});
            // The 300 lines just loaded set the maximum to 0, so it must be raised again before
            // the selector can stand at 40.
            host.Selector.SetMax(118);
        }
        host.Selector.SetPosition(40);
        const std::vector<int> values = Ramp(2560, 100, 3);
        dir.WriteSamples("run0.txt", values);
        dir.WriteSamples("run1.txt", values);

        int runs = 0;
        // Installed after SetPosition, so that runs counts only changes made during the load. The
        // ASSERT macros return from the lambda alone, which must therefore return void.
        host.OnChange = [&] {
            ++runs;
            // Channel 1 is not in the store yet when channel 0 sets the maximum.
            ASSERT_EQ(store.GraphData[0].size(), 1u);
            const TGraphData& entry = store.GraphData[0][0];
            EXPECT_EQ(entry.FileName, "run0.txt");
            ASSERT_EQ(entry.Samples.size(), 2560u);
            // The array already has its new size but none of the new values: a reused entry keeps
            // its 300 old sevens, and the growth reads 0.
            for (std::size_t j = 0; j < 2560; ++j)
                ASSERT_EQ(entry.Samples[j], c.reused && j < 300 ? 7 : 0) << j;
            if (c.reused) {
                EXPECT_EQ(entry.Scans.size(), 2u);
                // The old 300 samples fill scan 0 and 300 - 256 = 44 places of scan 1, so index 43
                // is the last seven.
                EXPECT_EQ(entry.Scans[1].Values[43], 7);
                EXPECT_EQ(entry.Scans[1].Values[44], 0);
                EXPECT_EQ(entry.Baseline, 7);
            } else {
                EXPECT_TRUE(entry.Scans.empty());
                EXPECT_EQ(entry.Baseline, 0);
            }
            // Zero in both cases: a new entry has no statistics yet, and the old samples were all
            // equal.
            EXPECT_EQ(entry.Span, 0);
        };
        host.Calls.clear();
        LoadChannelSet(store, host, 0, {dir.Path("run0.txt")});
        // Without this the checks inside the callback could pass by never running.
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(host.Selector.Max(), 9);
        EXPECT_EQ(host.Selector.Position(), 9);
        // The second SetScanMax belongs to run1.txt and causes no Change, as the position is
        // already 9. The values run from 100 to 100 + 2559 * 3 = 7777, hence the span of 7677 in
        // the height.
        EXPECT_EQ(host.Calls, (std::vector<std::string>{
                                  "SetScanMax 9", "Change 9", "SetScanMax 9", "RequestRepaint",
                                  "SetGraphHeight " + std::to_string(2 * (7677 + 8) + 16)}));
        // Once the load has finished, nothing of the halfway state may remain, in the reused entry
        // either.
        ExpectComplete(store.GraphData[0][0], values);
        ExpectComplete(store.GraphData[0][1], values);
    }
}

} // namespace
} // namespace orvalis
