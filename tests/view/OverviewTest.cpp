/*
 * Checks the overview picture, in which each channel is a band whose columns show the smallest and
 * largest sample of the scans they cover. The tests fill a ChannelStore, turn it into a channel
 * list with OverviewChannels, and pass that to DrawOverview with a width, a current scan and,
 * where needed, a span of scans, a height or a sample rate. They then read the result's pixels,
 * envelopes, click positions and tips. The channels read from the store, so it has to live until
 * the drawing and any direct Bounds calls are done. Pictures in which a mark would disturb the
 * expected pixels are given a current scan outside the view.
 */
#include "Overview.h"

#include "Errors.h"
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

// value receives the index of the sample in the whole channel, not the scan's number, and its
// result is cut to 16 bits. 40 scans of 256 samples call it with 0 to 10239.
std::vector<std::uint16_t> Samples(int scans, const std::function<int(int)>& value)
{
    std::vector<std::uint16_t> samples(std::size_t(scans) * kScanLength);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::uint16_t(value(int(i)));
    return samples;
}

// 40 scans each in range A: a ramp 0..10239, a constant 700 (Span 0), 1000 with one
// sample of 5000 in scan 17; in Mixed Range 10 scans of 9. At 20 columns: 2 scans each.
ChannelStore KnownSeries()
{
    ChannelStore store;
    store.GraphData[0].push_back(Channel("ramp.txt", Samples(40, [](int i) { return i; })));
    store.GraphData[0].push_back(Channel("flat.txt", Samples(40, [](int) { return 700; })));
    // Sample 17 * 256 + 100 = 4452 lies 100 samples into scan 17, so just one scan has a maximum
    // other than 1000.
    store.GraphData[0].push_back(
        Channel("spike.txt", Samples(40, [](int i) { return i == 17 * 256 + 100 ? 5000 : 1000; })));
    store.GraphData[2].push_back(Channel("short.txt", Samples(10, [](int) { return 9; })));
    return store;
}

// Which rows of band `band` in envelope column c are filled.
std::string Rows(const Overview& overview, std::size_t band, int c)
{
    std::string rows;
    const OverviewBand& b = overview.bands[band];
    for (int y = b.top; y < b.top + b.height; ++y) {
        const QRgb pixel = overview.image.pixel(overview.left + c, y);
        // Any colour other than the two named ones gives a dot, the background and the current
        // scan's mark included.
        rows += pixel == kOverviewEnvelope ? '#' : pixel == kOverviewPastEnd ? '-' : '.';
    }
    return rows;
}

TEST(Overview, EachColumnShowsTheBoundsOfItsScans)
{
    // Scan 100 is past the 40 scans, so no mark covers the columns examined below. The temporary
    // store lives to the end of this statement, and the overview is used after it is gone.
    const Overview overview = DrawOverview(OverviewChannels(KnownSeries()), 20, 100);
    ASSERT_EQ(overview.bands.size(), 4u);
    ASSERT_EQ(overview.left, 0) << "too narrow for names";
    ASSERT_EQ(overview.columns, 20);
    struct Case {
        const char* name;
        std::size_t band;
        int column;
        // Left empty for a column that has no samples of the channel.
        ScanBounds bounds;
        std::string rows; // top to bottom
    };
    // Column 0 of the ramp holds scans 0 and 1, samples 0 to 511: about a twentieth of the range
    // up to 10239, which reaches the lowest two of 16 rows. Scan 17 falls in column 17 / 2 = 8, so
    // the spike fills that column and leaves column 9 at the bottom. The 10 scans of short.txt
    // fill columns 0 to 4, and column 5 begins past its end. A channel whose samples are all equal
    // has no range to scale by and gets a line in the middle.
    const Case cases[] = {
        {"ramp, first column", 0, 0, {0, 511}, "..............##"},
        {"ramp, last column", 0, 19, {9728, 10239}, "##.............."},
        {"constant: a line in the middle", 1, 4, {700, 700}, ".......#........"},
        {"spike: the whole band in its column", 2, 8, {1000, 5000}, "################"},
        {"spike: the bottom row beside it", 2, 9, {1000, 1000}, "...............#"},
        {"shorter channel", 3, 4, {9, 9}, ".......#........"},
        {"past the shorter channel's end", 3, 5, {}, "----------------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(overview.bands[c.band].envelope[std::size_t(c.column)], c.bounds);
        EXPECT_EQ(Rows(overview, c.band, c.column), c.rows);
    }
    // The row just above the first band belongs to no channel.
    EXPECT_EQ(overview.image.pixel(3, overview.bands[0].top - 1), kOverviewBackground) << "gap";
    EXPECT_EQ(overview.scans, 40);
    EXPECT_EQ(overview.firstScan, 0);
    EXPECT_EQ(overview.endScan, 40);
}

// The levels answer what the records answer, for any span and width.
TEST(Overview, EnvelopeFromTheLevelsEqualsOneFromTheRecords)
{
    std::mt19937 random(11);
    TGraphData channel;
    // The number is odd, so groups of two, or of a larger power of two, would leave an incomplete
    // one at the end.
    channel.Scans.resize(70'001);
    for (std::size_t k = 0; k < channel.Scans.size(); ++k) {
        // The base is at most 59999 and the second value at most 4999, so even their sum, 64998,
        // fits in 16 bits.
        const auto base = std::uint16_t(random() % 60000);
        channel.Scans.Record(k) = {base, std::uint16_t(random() % 5000)};
    }
    // The levels are built from the records, so this has to follow the loop that fills them.
    channel.Levels.RefreshFrom(channel.Scans, 0);
    channel.Span = 65535;
    ChannelStore store;
    store.GraphData[1].push_back(std::move(channel));
    std::vector<OverviewChannel> withLevels = OverviewChannels(store);
    std::vector<OverviewChannel> recordsOnly = withLevels;
    // Without levels the bounds have to come from the records themselves; the two lists are
    // otherwise the same.
    recordsOnly[0].levels = nullptr;
    // The whole log, a short piece, a long piece with uneven ends, and the last 1001 scans.
    // Together with the two widths they give columns that begin and end at many different scans.
    const OverviewSpan spans[] = {{}, {12'345, 12'345 + 1024}, {17, 60'017}, {69'000, 70'001}};
    for (const OverviewSpan span : spans)
        for (const int width : {1024, 333}) {
            SCOPED_TRACE(span.first);
            const Overview a = DrawOverview(withLevels, width, 0, span);
            const Overview b = DrawOverview(recordsOnly, width, 0, span);
            EXPECT_EQ(a.bands[0].envelope, b.bands[0].envelope);
            EXPECT_EQ(a.image, b.image);
        }
}

// A picture of many bands is drawn on several threads: each band is still exactly the
// band of its channel drawn alone.
TEST(Overview, ManyBandsAreEachTheBandOfTheirChannelAlone)
{
    std::mt19937 random(23);
    ChannelStore store;
    for (int c = 0; c < 48; ++c) {
        std::vector<std::uint16_t> samples(std::size_t(600) * kScanLength);
        // At least 1, so the remainder below is defined. The samples lie between 10000 and 29999,
        // and each band gets a range of its own to scale by.
        const int spread = 1 + int(random() % 20'000);
        for (std::uint16_t& v : samples)
            v = std::uint16_t(10'000 + int(random() % std::uint32_t(spread)));
        // The numbers run from 10 to 57, two digits each. The name margin then takes the same
        // width in the full picture and in one channel's, and the bands can be compared pixel by
        // pixel.
        const std::string name = "c" + std::to_string(10 + c) + ".txt"; // names as wide
        store.GraphData[0].push_back(Channel(name, samples));
    }
    const std::vector<OverviewChannel> channels = OverviewChannels(store);
    for (const OverviewSpan span : {OverviewSpan{}, OverviewSpan{100, 550}}) {
        SCOPED_TRACE(span.first);
        const Overview all = DrawOverview(channels, 1400, -1, span);
        ASSERT_EQ(all.bands.size(), channels.size());
        // With bands of 16 rows, 48 of them need at least 683 columns to reach 524288 pixels. A
        // smaller picture might not be shared among threads, and the test would then prove little.
        ASSERT_GE(std::int64_t(all.bands.size()) * kOverviewBandHeight * all.columns, 1 << 19)
            << "large enough for threads";
        for (std::size_t b = 0; b < channels.size(); ++b) {
            const Overview alone = DrawOverview({channels[b]}, 1400, -1, span);
            ASSERT_EQ(alone.left, all.left);
            // The whole width is compared, name included. Only the top differs, because a channel
            // drawn alone is in the first band.
            EXPECT_EQ(all.image.copy(0, all.bands[b].top, 1400, kOverviewBandHeight),
                      alone.image.copy(0, alone.bands[0].top, 1400, kOverviewBandHeight))
                << b;
            // Every 97th column is compared with the bounds asked directly from the channel, which
            // ties the envelope to the data and not just to another drawing.
            for (int c = 0; c < all.columns; c += 97)
                EXPECT_EQ(all.bands[b].envelope[std::size_t(c)],
                          channels[b].Bounds(all.FirstScan(c), all.EndScan(c)))
                    << b << " " << c;
        }
    }
}

TEST(Overview, BandsShareTheHeightAndFollowTheRangesInOrder)
{
    ChannelStore store = KnownSeries();
    // Added after short.txt of the third range but expected before it: the order comes from the
    // range, not from the time of adding.
    store.GraphData[1].push_back(Channel("b0.txt", Samples(3, [](int) { return 1; })));
    const std::vector<OverviewChannel> channels = OverviewChannels(store);
    // Pairs of range and position within that range.
    const std::vector<std::pair<int, std::size_t>> expected = {
        {0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}};
    struct Case {
        const char* name;
        std::int32_t height;
        std::int32_t bandHeight;
        std::int32_t pictureHeight;
    };
    // Two rows lie above the first band and two below each band, so a band of 16 takes 18. At 400
    // rows, 400 - 16 - 2 = 382 rows shared by five give 76 each, 74 for the band and 2 for the
    // gap. The 2 rows left by the division stay empty above the axis, which starts at row 384.
    const Case cases[] = {
        {"the least height", 0, 16, 2 + 5 * 18 + kOverviewAxisHeight},
        {"below the least", 30, 16, 2 + 5 * 18 + kOverviewAxisHeight},
        {"taller: the bands share it", 400, (400 - 16 - 2) / 5 - 2, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Overview overview = DrawOverview(channels, 64, 0, {}, c.height);
        ASSERT_EQ(overview.bands.size(), expected.size());
        EXPECT_EQ(overview.image.height(), c.pictureHeight);
        EXPECT_EQ(overview.axisTop, c.pictureHeight - kOverviewAxisHeight);
        for (std::size_t b = 0; b < expected.size(); ++b) {
            EXPECT_EQ(overview.bands[b].range, expected[b].first) << b;
            EXPECT_EQ(overview.bands[b].channel, expected[b].second) << b;
            EXPECT_EQ(overview.bands[b].top, 2 + std::int32_t(b) * (c.bandHeight + 2)) << b;
            EXPECT_EQ(overview.bands[b].height, c.bandHeight) << b;
        }
    }
    EXPECT_EQ(OverviewMinimumHeight(5), 2 + 5 * 18 + kOverviewAxisHeight);
}

TEST(Overview, TheCurrentScanIsMarkedAcrossEveryBand)
{
    struct Case {
        const char* name;
        int width;
        OverviewSpan span;
        std::int32_t scan;
        // The single entry -1 stands for columns worked out in the test, because the envelope's
        // width depends on the name margin.
        std::vector<int> marked; // every envelope column that carries the mark
    };
    // At two scans a column, scan 7 is in column 7 / 2 = 3. In the view from 5 to 15 it is in
    // column 7 - 5 = 2, and scan 15 is already outside, since a span's end is not part of it.
    const Case cases[] = {
        {"two scans a column", 20, {}, 7, {3}},
        {"a column a scan", 40, {}, 7, {7}},
        {"several columns a scan: its edges", 400, {}, 7, {-1}},
        {"the last scan", 20, {}, 39, {19}},
        {"beyond every scan: no mark", 20, {}, 40, {}},
        {"zoomed in, a column a scan", 10, {5, 15}, 7, {2}},
        {"zoomed in, out of the view: no mark", 10, {5, 15}, 15, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Overview overview =
            DrawOverview(OverviewChannels(KnownSeries()), c.width, c.scan, c.span);
        std::vector<int> expected = c.marked;
        // A scan wider than a column is marked at its first and last column only, so its envelope
        // stays visible between them. With 400 columns, for example, scan 7 covers columns 70 to
        // 79: 7 * 400 / 40 = 70 and (8 * 400 - 1) / 40 = 79.
        if (expected == std::vector<int>{-1}) // scan 7 of 40 over the envelope's columns
            expected = {int(7 * overview.columns / 40 + (7 * overview.columns % 40 ? 1 : 0)),
                        int((8 * overview.columns - 1) / 40)};
        std::vector<int> marked;
        for (int c2 = 0; c2 < overview.columns; ++c2) {
            // A column counts as marked only if each row above the axis has the marker's colour,
            // the gaps between bands included.
            bool whole = true;
            for (int y = 0; y < overview.axisTop; ++y)
                whole = whole && overview.image.pixel(overview.left + c2, y) == kOverviewMarker;
            if (whole)
                marked.push_back(c2);
            else
                EXPECT_NE(overview.image.pixel(overview.left + c2, overview.bands[0].top),
                          kOverviewMarker)
                    << c2;
        }
        EXPECT_EQ(marked, expected);
        EXPECT_NE(overview.image.pixel(overview.left, overview.axisTop + 8), kOverviewMarker)
            << "the axis stays readable";
    }
}

TEST(Overview, AClickPicksTheScanUnderTheMouse)
{
    struct Case {
        const char* name;
        int width;
        OverviewSpan span;
        // -2 stands for the first column of scan 7, worked out below.
        int column; // of the envelope; -1000 and 1000: beyond its edges
        std::int32_t scan;
    };
    // A column of several scans answers with its first one. That is why a click beyond the right
    // edge, treated as one in column 19, gives scan 38 and not 39.
    const Case cases[] = {
        {"first column", 20, {}, 0, 0},
        {"two scans a column: the first of them", 20, {}, 5, 10},
        {"last column", 20, {}, 19, 38},
        {"more columns than scans", 400, {}, -2, 7},
        {"left of the picture", 20, {}, -1000, 0},
        {"right of the picture", 20, {}, 1000, 38},
        {"zoomed to a column a scan: that exact scan", 1024, {1000 - 1000, 0}, 0, 0},
        {"zoomed in", 10, {20, 30}, 3, 23},
        {"zoomed in, the last column", 10, {20, 30}, 9, 29},
    };
    const ChannelStore store = KnownSeries(); // the channels read from it
    const std::vector<OverviewChannel> channels = OverviewChannels(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Overview overview = DrawOverview(channels, c.width, 0, c.span);
        int column = c.column;
        // Rounded up, because a column that begins before scan 7 still belongs to scan 6. With 350
        // columns, 7 * 350 / 40 is 61.25; column 61 starts at scan 6.97 and column 62 at 7.09.
        if (column == -2) // the columns of scan 7 begin at 7 * columns / 40
            column = (7 * overview.columns + 39) / 40;
        // ScanAt takes a position in the picture, so the name margin is added to the envelope
        // column.
        EXPECT_EQ(overview.ScanAt(overview.left + column), c.scan);
    }
    EXPECT_EQ(DrawOverview({}, 20, 0).ScanAt(5), 0) << "nothing loaded";
}

TEST(Overview, NamesAxisAndTipsTellWhatIsWhere)
{
    // The current scan 0 is outside the view from 10 to 20, so no mark is counted as ink.
    const Overview overview = DrawOverview(OverviewChannels(KnownSeries()), 512, 0, {10, 20});
    ASSERT_GT(overview.left, 32) << "wide enough for names";
    EXPECT_EQ(overview.left + overview.columns, 512);
    EXPECT_DOUBLE_EQ(overview.ScansPerColumn(), 10.0 / overview.columns);
    // Counts dark pixels, which shows that text was drawn without depending on the font's exact
    // shapes. QRect's bottom and right are the last row and column inside it, hence the <= in the
    // loops.
    const auto inkIn = [&](QRect area) {
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ink += qGray(overview.image.pixel(x, y)) < 96;
        return ink;
    };
    for (const OverviewBand& band : overview.bands)
        EXPECT_GT(inkIn(QRect(0, band.top, overview.left, band.height)), 10) << band.fileName;
    EXPECT_GT(inkIn(QRect(0, overview.axisTop, 512, kOverviewAxisHeight)), 20) << "axis numbers";
    EXPECT_EQ(overview.image.pixel(overview.left, overview.axisTop), kOverviewInk) << "tick";

    const int spike = overview.bands[2].top + 3;
    // Scan 17 is 7 scans into a view of 10. The division rounds down and may land on a column that
    // still begins in scan 16; the 1 moves past it. With 455 columns, 318 starts at scan 16.99 and
    // 319 at 17.01.
    const int x = overview.left + overview.columns * 7 / 10 + 1; // scan 17
    EXPECT_EQ(overview.TipAt(x, spike),
              "spike.txt (Range A)\nScan 17\nSmallest 1000, largest 5000");
    // short.txt has scans 0 to 9, so the tip gives no bounds here.
    EXPECT_EQ(overview.TipAt(x, overview.bands[3].top), "short.txt (Mixed Range)\nScan 17: past "
                                                        "its last scan");
    // x = 3 is in the name margin, where no scan is under the mouse.
    EXPECT_EQ(overview.TipAt(3, spike), "spike.txt (Range A)") << "over the name";
    EXPECT_EQ(overview.TipAt(x, overview.axisTop + 5), "Scan 17");
    const Overview wide = DrawOverview(OverviewChannels(KnownSeries()), 20, 0);
    EXPECT_EQ(wide.TipAt(0, wide.bands[0].top), "ramp.txt (Range A)\nScans 0 to 1\nSmallest 0, "
                                                "largest 511");
}

// With a rate only the axis and the tips change: they speak time.
TEST(Overview, ARateTurnsTheAxisAndTipsToTime)
{
    const ChannelStore store = KnownSeries();
    const auto channels = OverviewChannels(store);
    const Overview scans = DrawOverview(channels, 512, 0, {10, 20});
    const Overview times = DrawOverview(channels, 512, 0, {10, 20}, 0, 2560); // 0.1 s a scan
    // Everything above the axis has to match over the full width, so the rate must not change the
    // name margin either.
    EXPECT_EQ(scans.image.copy(0, 0, 512, scans.axisTop),
              times.image.copy(0, 0, 512, times.axisTop));
    EXPECT_NE(scans.image, times.image) << "the axis labels";
    const int spike = times.bands[2].top + 3;
    const int x = times.left + times.columns * 7 / 10 + 1; // scan 17
    // Times count from the start of the log, not from the view's first scan: 17 scans of 0.1 s are
    // 1.7 s.
    EXPECT_EQ(times.TipAt(x, spike),
              "spike.txt (Range A)\nScan 17, 1.7000 s to 1.8000 s\nSmallest 1000, largest 5000");
    EXPECT_EQ(times.TipAt(x, times.axisTop + 5), "Scan 17, 1.7000 s to 1.8000 s");
}

struct TimeTextCase {
    double seconds;
    TimeForm form;
    // Digits after the point in the unit shown, not in seconds: 0.0125 s with one decimal is "12.5
    // ms".
    int decimals;
    const char* text;
};

TEST(Overview, TimesTakeTheFormTheSpanAsks)
{
    // Each limit belongs to the longer form: exactly 1 s is already told in seconds and exactly
    // 600 s in minutes.
    EXPECT_EQ(TimeFormFor(0.5), TimeForm::Milliseconds);
    EXPECT_EQ(TimeFormFor(1), TimeForm::Seconds);
    EXPECT_EQ(TimeFormFor(599.9), TimeForm::Seconds);
    EXPECT_EQ(TimeFormFor(600), TimeForm::MinutesSeconds);
    // 59.96 with one decimal has to be rounded before it is split into minutes and seconds, or it
    // would read "0:60.0". There is no hour part, so 3600 s is "60:00", and seconds below ten get
    // a leading zero.
    const TimeTextCase cases[] = {
        {0.25, TimeForm::Milliseconds, 0, "250 ms"},
        {0.0125, TimeForm::Milliseconds, 1, "12.5 ms"},
        {12.5, TimeForm::Seconds, 1, "12.5 s"},
        {62.5, TimeForm::MinutesSeconds, 1, "1:02.5"},
        {59.96, TimeForm::MinutesSeconds, 1, "1:00.0"},
        {3600, TimeForm::MinutesSeconds, 0, "60:00"},
        {605, TimeForm::MinutesSeconds, 0, "10:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OverviewTimeText(c.seconds, c.form, c.decimals), c.text) << c.text;
}

TEST(Overview, SavedPictureReadsBackAndAFailedSaveNamesThePath)
{
    const Overview overview = DrawOverview(OverviewChannels(KnownSeries()), 300, 12);
    test::TempDir dir;
    const std::string path = dir.Path("overview.png");
    SaveOverviewPicture(overview.image, path);
    // QImage's comparison also looks at the pixel format, and the reader chooses its own for a
    // PNG, so the picture is converted first.
    EXPECT_EQ(QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32),
              overview.image);
    const std::string missing = dir.Path("no/such/folder.png");
    try {
        SaveOverviewPicture(overview.image, missing);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // rfind from position 0 finds the text only at the start of the message. The reason that
        // follows is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot write " + missing + ": ", 0), 0u) << e.what();
    }
}

// After a load that ended early the band shows what the file gave: each scan read its
// samples' bounds (the one being filled too, not its running maximum), the scans after
// it past the channel's end, the band scaled to the samples read.
class OverviewOfAFailedLoad : public testing::TestWithParam<test::FailedLoad> {};

TEST_P(OverviewOfAFailedLoad, ShowsOnlyTheScansRead)
{
    test::TempDir dir;
    const test::FailedStore loaded = test::LoadFailed(dir, GetParam());
    // Stops here if the load failed in another way than the case describes; the samples read would
    // then say nothing about it.
    ASSERT_EQ(loaded.error, GetParam().message);
    const std::vector<OverviewChannel> channels = OverviewChannels(loaded.store);
    ASSERT_EQ(channels.size(), 2u);
    const OverviewChannel& failed = channels[0];
    const std::vector<std::uint16_t>& read = loaded.read;
    const std::size_t scans = loaded.store.GraphData[0][0].Scans.size();
    for (std::size_t k = 0; k < scans; ++k) {
        const ScanBounds got = failed.Bounds(std::int64_t(k), std::int64_t(k) + 1);
        // A scan whose first sample was never read has to be empty. With 300 samples read, scan 1
        // still has samples 256 to 299, while scan 2 would start at 512.
        if (k * kScanLength >= read.size()) {
            EXPECT_TRUE(got.Empty()) << k;
            continue;
        }
        const auto from = read.begin() + std::ptrdiff_t(k * kScanLength);
        // The end is held to the samples read, so a scan that was only partly filled is judged by
        // the part it has.
        const auto to = read.begin() + std::ptrdiff_t(std::min(read.size(), (k + 1) * kScanLength));
        EXPECT_EQ(got, (ScanBounds{*std::min_element(from, to), *std::max_element(from, to)})) << k;
    }
    // The whole log at once, as a narrow overview asks.
    const ScanBounds whole = failed.Bounds(0, std::int64_t(scans));
    // With nothing read there is no smallest or largest sample, and the iterators found below
    // could not be dereferenced.
    if (read.empty()) {
        EXPECT_TRUE(whole.Empty());
        return;
    }
    const auto [lo, hi] = std::minmax_element(read.begin(), read.end());
    EXPECT_EQ(whole, (ScanBounds{*lo, *hi}));
    // The band's scale comes from the samples read alone: its bottom is the smallest of them and
    // its span reaches up to the largest.
    EXPECT_EQ(failed.Baseline, *lo);
    EXPECT_EQ(failed.Span, *hi - *lo);
}

// Each row of the shared table becomes a test with the row's own name.
INSTANTIATE_TEST_SUITE_P(EveryFailure, OverviewOfAFailedLoad, testing::ValuesIn(test::kFailedLoads),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace orvalis
