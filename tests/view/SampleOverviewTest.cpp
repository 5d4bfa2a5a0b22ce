/*
 * Tests the pictures DrawSampleOverview makes of a stretch of samples, from many samples a column
 * to many columns a sample. A test builds a ChannelStore, turns it into channels with
 * OverviewChannels, draws, and compares pixels, bounds, picked samples or tips with values worked
 * out by hand from a saw. Others take their answer from the picture of whole scans or from a plain
 * search over the samples, and the last one draws what a failed load left. Views are half open, so
 * {100, 116} shows samples 100 to 115, and columns count from overview.left.
 */
#include "Overview.h"

#include "FailedLoads.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::Channel;

// A saw of 512 samples whose value v = 5 i mod 16 sits on row 15 - v of a band of 16
// rows (Baseline 0, Span 15), so each row string reads off the values; and a constant 8
// that ends at sample 300, on the middle row.
// Values: 100 -> 4, 101 -> 9, 102 -> 14, 103 -> 3, 104 -> 8, 105 -> 13.
ChannelStore SawAndShort()
{
    // Since 5 and 16 share no factor, 16 samples in a row take each value from 0 to 15 once, so a
    // column that covers 16 or more of them fills the whole band. The saw is pushed first, which
    // makes it band 0 and the short channel band 1.
    ChannelStore store;
    std::vector<std::uint16_t> saw(512);
    for (std::size_t i = 0; i < saw.size(); ++i)
        saw[i] = std::uint16_t(i * 5 % 16);
    store.GraphData[0].push_back(Channel("saw.txt", saw));
    store.GraphData[0].push_back(Channel("short.txt", std::vector<std::uint16_t>(300, 8)));
    return store;
}

// Rows of band `band` in envelope column c, top to bottom: '#' the envelope, 'o' a
// point, '-' past the end, 'c' the picked sample's mark, 'r' the scan's, '.' quiet.
std::string Rows(const Overview& overview, std::size_t band, int c)
{
    // One character a row, so the string is as long as the band is high. A colour outside the list
    // becomes '?', so a stray pixel cannot pass for a quiet one.
    std::string rows;
    const OverviewBand& b = overview.bands[band];
    for (int y = b.top; y < b.top + b.height; ++y) {
        const QRgb pixel = overview.image.pixel(overview.left + c, y);
        rows += pixel == kOverviewEnvelope       ? '#'
                : pixel == kOverviewSamplePoint  ? 'o'
                : pixel == kOverviewPastEnd      ? '-'
                : pixel == kOverviewSampleMarker ? 'c'
                : pixel == kOverviewMarker       ? 'r'
                : pixel == kOverviewQuiet        ? '.'
                                                 : '?';
    }
    return rows;
}

// A column that covers samples spans their smallest to largest value; one that lies between two
// samples spans the values of both. In {100, 108} over 16 columns, column 1 lies between 100
// (value 4) and 101 (value 9), which fills rows 15 - 9 = 6 to 15 - 4 = 11. With four columns a
// sample a point three rows high is drawn over the join: sample 101 stands at column 4, and its
// point already shows in column 3.
TEST(SampleOverview, EachColumnJoinsTheSamplesItCoversOrLiesBetween)
{
    const ChannelStore store = SawAndShort();
    const std::vector<OverviewChannel> channels = OverviewChannels(store);
    struct Case {
        const char* name;
        OverviewSamples samples;
        int width;
        std::size_t band;
        int column;
        std::string rows;
    };
    const Case cases[] = {
        {"a sample a column: sample 100 alone", {100, 116}, 16, 0, 0, "...........#...."},
        {"a sample a column: sample 103 alone", {100, 116}, 16, 0, 3, "............#..."},
        {"two columns a sample: sample 101", {100, 108}, 16, 0, 2, "......#........."},
        {"two columns a sample: between 100 and 101", {100, 108}, 16, 0, 1, "......######...."},
        {"two columns a sample: between 102 and 103", {100, 108}, 16, 0, 5, ".############..."},
        {"three columns a sample: no points yet", {100, 105}, 15, 0, 3, "......#........."},
        {"four columns a sample: a point", {100, 104}, 16, 0, 4, ".....ooo........"},
        {"four columns a sample: the point over the join",
         {100, 104},
         16,
         0,
         3,
         ".....ooo####...."},
        {"16 columns a sample: the first point", {100, 102}, 32, 0, 0, "..........ooo..."},
        {"16 columns a sample: the join beside it", {100, 102}, 32, 0, 1, "......####ooo..."},
        {"16 columns a sample: the join", {100, 102}, 32, 0, 8, "......######...."},
        {"16 columns a sample: to the sample after the view",
         {100, 102},
         32,
         0,
         31,
         ".######........."},
        {"32 samples a column: all they cover", {0, 512}, 16, 0, 5, "################"},
        {"the last sample of a shorter channel", {290, 306}, 16, 1, 9, ".......#........"},
        {"past it", {290, 306}, 16, 1, 10, "----------------"},
        {"between its last sample and none: past it", {295, 303}, 16, 1, 9, "----------------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scan 99 is far past the saw's two scans, so no scan frame hides the envelope in the
        // first and last columns.
        const Overview overview = DrawSampleOverview(channels, c.width, 99, c.samples);
        ASSERT_EQ(overview.left, 0) << "too narrow for names";
        ASSERT_EQ(overview.bands[c.band].height, 16);
        EXPECT_EQ(Rows(overview, c.band, c.column), c.rows);
    }
    // Each column gets half a sample: column 1 is the join and column 2 is sample 101 alone. All
    // eight samples lie in scan 0, and endScan is one past the last scan shown.
    const Overview joined = DrawSampleOverview(channels, 16, 99, {100, 108});
    EXPECT_EQ(joined.bands[0].envelope[1], (ScanBounds{4, 9})) << "what the JSON gives";
    EXPECT_EQ(joined.bands[0].envelope[2], (ScanBounds{9, 9}));
    EXPECT_DOUBLE_EQ(joined.SamplesPerColumn(), 0.5);
    EXPECT_EQ(joined.firstScan, 0);
    EXPECT_EQ(joined.endScan, 1);
}

// At 256 samples a column each column is a scan: the bands show what the scans show.
TEST(SampleOverview, AScanAColumnLooksAsThePictureOfScans)
{
    // The short channel ends 9 samples into its scan 25, so the view of scans 5 to 34 holds full
    // scans, a partial one at column 20 and columns past the end. Scan 3 lies before the view.
    ChannelStore store;
    store.GraphData[0].push_back(Channel("wave.txt", test::Wave(40 * kScanLength, 900)));
    store.GraphData[1].push_back(Channel("short.txt", test::Wave(25 * kScanLength + 9, 90)));
    const std::vector<OverviewChannel> channels = OverviewChannels(store);
    const Overview scans = DrawOverview(channels, 30, 3, {5, 35});
    const Overview samples =
        DrawSampleOverview(channels, 30, 3, {5 * kScanLength, 35 * kScanLength});
    ASSERT_EQ(scans.bands.size(), samples.bands.size());
    for (std::size_t b = 0; b < scans.bands.size(); ++b)
        EXPECT_EQ(scans.bands[b].envelope, samples.bands[b].envelope) << b;
    // Only the part above the axis is compared, as one axis counts scans and the other samples.
    EXPECT_EQ(scans.image.copy(0, 0, 30, scans.axisTop),
              samples.image.copy(0, 0, 30, samples.axisTop));
}

// The whole scans inside a stretch come from the levels; the answer is the samples'.
TEST(SampleOverview, BoundsOfAnyStretchAreItsSamples)
{
    // The fixed seed repeats the same values and stretches on each run, so a failure can be
    // reproduced.
    std::mt19937 random(5);
    std::vector<std::uint16_t> values(70 * kScanLength + 100);
    for (std::uint16_t& v : values)
        v = std::uint16_t(random());
    ChannelStore store;
    store.GraphData[2].push_back(Channel("noise.txt", values));
    const OverviewChannel channel = OverviewChannels(store)[0];
    const std::int64_t n = std::int64_t(values.size());
    for (int k = 0; k < 500; ++k) {
        const std::int64_t first = std::int64_t(random() % std::uint32_t(n));
        // The end is at least first + 1, so no stretch is empty, and at most n + 40, so some run
        // past the last sample. With first = n - 1 it lies between n and n + 40.
        const std::int64_t end = first + 1 + std::int64_t(random() % std::uint32_t(n - first + 40));
        const auto from = values.begin() + first;
        // SampleBounds takes an end beyond the channel, but an iterator may not pass values.end(),
        // so the search is cut at n.
        const auto to = values.begin() + std::min(end, n);
        const auto [lo, hi] = std::minmax_element(from, to);
        ASSERT_EQ(channel.SampleBounds(first, end), (ScanBounds{*lo, *hi})) << first << " " << end;
    }
    EXPECT_TRUE(channel.SampleBounds(n, n + 5).Empty());
}

// A click picks the sample nearest its column among those in view. With 16 columns a sample, 100
// stands at column 0 and 101 at column 16, so column 8 is a tie and gives 100, while 9 gives 101.
// Column 31 is nearest to 102, which is not in view, so it gives 101. Where a column covers many
// samples the first one counts: column 3 at 32 samples a column is 3 * 32 = 96.
TEST(SampleOverview, AClickPicksTheSampleAndItsScan)
{
    const ChannelStore store = SawAndShort();
    const std::vector<OverviewChannel> channels = OverviewChannels(store);
    struct Case {
        const char* name;
        OverviewSamples samples;
        int width;
        int column;
        std::int64_t sample;
        std::int32_t scan;
    };
    const Case cases[] = {
        {"a sample a column", {100, 116}, 16, 5, 105, 0},
        {"in the next scan", {250, 266}, 16, 10, 260, 1},
        {"16 columns a sample: nearer the first", {100, 102}, 32, 7, 100, 0},
        {"16 columns a sample: a tie goes to the first", {100, 102}, 32, 8, 100, 0},
        {"16 columns a sample: nearer the second", {100, 102}, 32, 9, 101, 0},
        {"past the last sample shown: that sample", {100, 102}, 32, 31, 101, 0},
        {"32 samples a column: the first of them", {0, 512}, 16, 3, 96, 0},
        {"beyond the envelope's right edge", {500, 512}, 24, 1000, 511, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Overview overview = DrawSampleOverview(channels, c.width, 0, c.samples);
        EXPECT_EQ(overview.SampleAt(overview.left + c.column), c.sample);
        EXPECT_EQ(overview.ScanAt(overview.left + c.column), c.scan);
    }
}

// The picked sample's column is marked around the envelope, so the sample stays seen;
// the scan's frame keeps its other edge.
TEST(SampleOverview, ThePickedSampleIsMarkedOverTheScansFrame)
{
    const ChannelStore store = SawAndShort();
    const std::vector<OverviewChannel> channels = OverviewChannels(store);
    // All 16 samples shown belong to scan 0, so its frame takes the view's first and last columns
    // and covers the envelope there.
    const Overview none = DrawSampleOverview(channels, 16, 0, {100, 116});
    EXPECT_EQ(Rows(none, 0, 0), "rrrrrrrrrrrrrrrr") << "scan 0's first column shown";
    EXPECT_EQ(Rows(none, 0, 15), "rrrrrrrrrrrrrrrr") << "and its last";
    EXPECT_EQ(Rows(none, 0, 5), "..#.............");

    // The last argument is the picked sample. Sample 105 has value 13, so its envelope pixel stays
    // at row 15 - 13 = 2 and the mark fills the rest of the column.
    const Overview picked = DrawSampleOverview(channels, 16, 0, {100, 116}, 0, {}, 105);
    EXPECT_EQ(Rows(picked, 0, 5), "cc#ccccccccccccc");
    EXPECT_EQ(Rows(picked, 1, 5), "ccccccc#cccccccc");
    EXPECT_EQ(picked.image.pixel(picked.left + 5, 0), kOverviewSampleMarker) << "the gap above";
    EXPECT_EQ(Rows(picked, 0, 15), "rrrrrrrrrrrrrrrr");

    // Sample 100 shares column 0 with the frame's left edge. The mark wins, and the envelope pixel
    // the frame had covered shows again at row 15 - 4 = 11.
    const Overview onTheEdge = DrawSampleOverview(channels, 16, 0, {100, 116}, 0, {}, 100);
    EXPECT_EQ(Rows(onTheEdge, 0, 0), "ccccccccccc#cccc") << "over the scan's edge";

    const Overview outside = DrawSampleOverview(channels, 16, 0, {100, 116}, 0, {}, 300);
    EXPECT_EQ(outside.image, none.image) << "a sample out of view: no mark";
    const Overview ofScans = DrawOverview(channels, 16, 0);
    EXPECT_FALSE(ofScans.samples.has_value());
}

// The wording depends on how many samples the column covers: one gives its value, none gives both
// neighbours, several give their range and extremes. Column 4 at 16 columns a sample names 100 and
// 101, although a click there picks 100. A rate adds the time, sample number over rate: 105 / 1000
// is 0.105 s.
TEST(SampleOverview, TipsNameTheSamplesAndTheirValues)
{
    const ChannelStore store = SawAndShort();
    const std::vector<OverviewChannel> channels = OverviewChannels(store);
    struct Case {
        const char* name;
        OverviewSamples samples;
        int width;
        std::size_t band;
        int column;
        std::optional<double> rate;
        const char* tip;
    };
    const Case cases[] = {
        {"one sample", {100, 116}, 16, 0, 5, {}, "saw.txt (Range A)\nSample 105\nValue 13"},
        {"between two",
         {100, 102},
         32,
         0,
         4,
         {},
         "saw.txt (Range A)\nSamples 100 and 101\nValues 4 and 9"},
        {"several",
         {0, 512},
         16,
         0,
         3,
         {},
         "saw.txt (Range A)\nSamples 96 to 127\nSmallest 0, largest 15"},
        {"past the end",
         {290, 306},
         16,
         1,
         10,
         {},
         "short.txt (Range A)\nSample 300: past its last sample"},
        {"one sample at a rate",
         {100, 116},
         16,
         0,
         5,
         1000,
         "saw.txt (Range A)\nSample 105, 0.105 s\nValue 13"},
        {"between two at a rate",
         {100, 102},
         32,
         0,
         4,
         1000,
         "saw.txt (Range A)\nSamples 100 and 101, 0.100 s to 0.101 s\nValues 4 and 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Overview overview = DrawSampleOverview(channels, c.width, 0, c.samples, 0, c.rate);
        const int y = overview.bands[c.band].top + 4;
        EXPECT_EQ(overview.TipAt(overview.left + c.column, y).toStdString(), c.tip);
    }
    const Overview overview = DrawSampleOverview(channels, 16, 0, {100, 116});
    EXPECT_EQ(overview.TipAt(overview.left + 5, overview.axisTop + 4), "Sample 105");
}

// The axis counts samples: its last tick stands at the last sample's column.
TEST(SampleOverview, TheAxisCountsSamples)
{
    const ChannelStore store = SawAndShort();
    const std::vector<OverviewChannel> channels = OverviewChannels(store);
    const Overview overview = DrawSampleOverview(channels, 600, 0, {100, 116});
    ASSERT_GT(overview.left, 0);
    const int lastColumn = overview.SampleColumn(115);
    // The margin keeps the last sample's column apart from the envelope's last one, so the checks
    // below can tell a tick at the sample from a tick at the view's end.
    ASSERT_LT(lastColumn, overview.columns - 8);
    EXPECT_EQ(overview.image.pixel(overview.left, overview.axisTop), kOverviewInk);
    EXPECT_EQ(overview.image.pixel(overview.left + lastColumn, overview.axisTop), kOverviewInk);
    EXPECT_NE(overview.image.pixel(overview.left + overview.columns - 1, overview.axisTop),
              kOverviewInk);
}

// After a load that ended early the samples it did not read are past the channel's end,
// never zeros.
class SampleOverviewOfAFailedLoad : public testing::TestWithParam<test::FailedLoad> {};

TEST_P(SampleOverviewOfAFailedLoad, ShowsOnlyTheSamplesRead)
{
    test::TempDir dir;
    const test::FailedStore loaded = test::LoadFailed(dir, GetParam());
    ASSERT_EQ(loaded.error, GetParam().message);
    const std::vector<OverviewChannel> channels = OverviewChannels(loaded.store);
    const std::vector<std::uint16_t>& read = loaded.read;
    const auto n = std::int64_t(read.size());
    // The view holds up to ten samples that were read, then positions past them: {290, 310} for n
    // = 300. With n = 0 it starts at 0 and all of it is past the end.
    const std::int64_t first = std::max<std::int64_t>(n - 10, 0);
    for (const int width : {20, 40}) { // a sample a column; two, so joins too
        SCOPED_TRACE(width);
        const Overview overview =
            DrawSampleOverview(channels, width, 1'000'000, {first, first + 20});
        const OverviewBand& band = overview.bands[0];
        for (int c = 0; c < overview.columns; ++c) {
            const std::int64_t s = overview.FirstSample(c);
            // A column whose first and end samples are equal covers none. Before the channel's end
            // its bounds join two samples, so the one-value check below leaves it out.
            const bool between = s == overview.EndSample(c);
            const ScanBounds& got = band.envelope[std::size_t(c)];
            if (s >= n) {
                EXPECT_TRUE(got.Empty()) << c;
                EXPECT_EQ(Rows(overview, 0, c), std::string(std::size_t(band.height), '-')) << c;
            } else if (!between) {
                EXPECT_EQ(got, (ScanBounds{read[std::size_t(s)], read[std::size_t(s)]})) << c;
            }
        }
    }
    const ScanBounds whole = channels[0].SampleBounds(0, n + 1000);
    // For an empty vector minmax_element returns the end iterator, which must not be dereferenced,
    // so the test stops here.
    if (read.empty()) {
        EXPECT_TRUE(whole.Empty());
        return;
    }
    const auto [lo, hi] = std::minmax_element(read.begin(), read.end());
    EXPECT_EQ(whole, (ScanBounds{*lo, *hi}));
}

INSTANTIATE_TEST_SUITE_P(EveryFailure, SampleOverviewOfAFailedLoad,
                         testing::ValuesIn(test::kFailedLoads),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace orvalis
