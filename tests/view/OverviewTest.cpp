#include "Overview.h"

#include "Errors.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::Channel;

// `scans` scans of `base`; in scan k of `active`, one sample is `base + rise`.
std::vector<std::uint16_t> Quiet(int scans, std::uint16_t base,
                                 std::vector<std::pair<int, std::uint16_t>> active = {})
{
    std::vector<std::uint16_t> samples(std::size_t(scans) * kScanLength, base);
    for (const auto& [scan, rise] : active)
        samples[std::size_t(scan) * kScanLength + 100] = std::uint16_t(base + rise);
    return samples;
}

QRgb At(const Overview& overview, int x, int y)
{
    return overview.image.pixel(x, y);
}

// Range A: 40 scans, all of its span in scans 10 and 11, a quarter of it in scan 31.
// Mixed Range: 20 scans, quiet. Twenty columns: two scans each.
ChannelStore KnownActivity()
{
    ChannelStore store;
    store.GraphData[0].push_back(Channel("a0.txt", Quiet(40, 500, {{11, 400}, {31, 100}})));
    store.GraphData[2].push_back(Channel("m0.txt", Quiet(20, 9)));
    return store;
}

TEST(Overview, ColumnsShowTheLargestDataSpanOfTheirScans)
{
    const Overview overview = DrawOverview(OverviewChannels(KnownActivity()), 20, 0);
    ASSERT_EQ(overview.bands.size(), 2u);
    const int a = overview.bands[0].top + 5;
    const int m = overview.bands[1].top + 5;
    struct Case {
        const char* name;
        int x, y;
        QRgb colour;
    };
    const Case cases[] = {
        {"the span's whole", 5, a, OverviewActivityColour(400, 400)},
        {"a quarter of it", 15, a, OverviewActivityColour(100, 400)},
        {"quiet between", 8, a, kOverviewQuiet},
        {"quiet to its end", 19, a, kOverviewQuiet},
        {"quiet channel", 9, m, kOverviewQuiet},
        {"past the last scan", 10, m, kOverviewPastEnd},
        {"past the last scan to the edge", 19, m, kOverviewPastEnd},
        {"between the bands", 5, overview.bands[0].top + kOverviewBandHeight, kOverviewBackground},
        {"above the first band", 5, 0, kOverviewBackground},
    };
    for (const Case& c : cases)
        EXPECT_EQ(At(overview, c.x, c.y), c.colour) << c.name;
    EXPECT_EQ(OverviewActivityColour(400, 400), qRgb(0, 255, 0));
    EXPECT_GT(qGreen(OverviewActivityColour(400, 400)), qGreen(OverviewActivityColour(100, 400)));
    EXPECT_NE(OverviewActivityColour(1, 65535), kOverviewQuiet);
}

TEST(Overview, BandsFollowTheRangesInOrder)
{
    ChannelStore store = KnownActivity();
    store.GraphData[1].push_back(Channel("b0.txt", Quiet(3, 1)));
    store.GraphData[0].push_back(Channel("a1.txt", Quiet(2, 1)));
    const Overview overview = DrawOverview(OverviewChannels(store), 64, 0);
    const std::vector<std::pair<int, std::size_t>> expected = {{0, 0}, {0, 1}, {1, 0}, {2, 0}};
    ASSERT_EQ(overview.bands.size(), expected.size());
    for (std::size_t b = 0; b < expected.size(); ++b) {
        EXPECT_EQ(overview.bands[b].range, expected[b].first) << b;
        EXPECT_EQ(overview.bands[b].channel, expected[b].second) << b;
        EXPECT_EQ(overview.bands[b].top,
                  kOverviewBandGap + std::int32_t(b) * (kOverviewBandHeight + kOverviewBandGap));
        EXPECT_EQ(overview.bands[b].height, kOverviewBandHeight);
    }
    EXPECT_EQ(overview.image.height(),
              kOverviewBandGap + 4 * (kOverviewBandHeight + kOverviewBandGap));
    EXPECT_EQ(overview.scans, 40);
    EXPECT_DOUBLE_EQ(overview.ScansPerColumn(), 40.0 / 64);
}

TEST(Overview, TheCurrentScanIsMarkedAcrossEveryBand)
{
    struct Case {
        const char* name;
        int width;
        std::int32_t scan;
        std::vector<int> marked; // every column that carries the mark
    };
    const Case cases[] = {
        {"two scans a column", 20, 7, {3}},
        {"a column a scan", 40, 7, {7}},
        {"several columns a scan: its edges", 400, 7, {70, 79}},
        {"the last scan", 20, 39, {19}},
        {"beyond every scan: no mark", 20, 40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Overview overview = DrawOverview(OverviewChannels(KnownActivity()), c.width, c.scan);
        std::vector<int> marked;
        for (int x = 0; x < overview.Width(); ++x) {
            bool whole = true;
            for (int y = 0; y < overview.image.height(); ++y)
                whole = whole && At(overview, x, y) == kOverviewMarker;
            if (whole)
                marked.push_back(x);
            else
                EXPECT_NE(At(overview, x, overview.bands[0].top), kOverviewMarker) << x;
        }
        EXPECT_EQ(marked, c.marked);
    }
}

TEST(Overview, AClickPicksTheScanUnderTheMouse)
{
    struct Case {
        const char* name;
        int width;
        int x;
        std::int32_t scan;
    };
    const Case cases[] = {
        {"first column", 20, 0, 0},
        {"two scans a column: the first of them", 20, 5, 10},
        {"last column", 20, 19, 38},
        {"more columns than scans", 400, 79, 7},
        {"more columns than scans, the last", 400, 399, 39},
        {"left of the picture", 20, -5, 0},
        {"right of the picture", 20, 500, 38},
    };
    const std::vector<OverviewChannel> channels = OverviewChannels(KnownActivity());
    for (const Case& c : cases)
        EXPECT_EQ(DrawOverview(channels, c.width, 0).ScanAt(c.x), c.scan) << c.name;
    EXPECT_EQ(DrawOverview({}, 20, 0).ScanAt(5), 0) << "nothing loaded";
}

TEST(Overview, SavedPictureReadsBackAndAFailedSaveNamesThePath)
{
    const Overview overview = DrawOverview(OverviewChannels(KnownActivity()), 33, 12);
    test::TempDir dir;
    const std::string path = dir.Path("overview.png");
    SaveOverviewPicture(overview.image, path);
    EXPECT_EQ(QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32),
              overview.image);
    const std::string missing = dir.Path("no/such/folder.png");
    try {
        SaveOverviewPicture(overview.image, missing);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot write " + missing + ": ", 0), 0u) << e.what();
    }
}

} // namespace
} // namespace orvalis
