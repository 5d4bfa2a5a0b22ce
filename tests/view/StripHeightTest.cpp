/*
 * Tests graphs painted with strips fitted to N rows, StripHeight{N}, and the exact form
 * StripHeight{}, where a strip has a row for each unit of the store's largest span. Most tests
 * fill a ChannelStore, call UpdateMaxSpan, paint through PaintWith and read single pixels; the
 * others ask the layout functions or compare whole pictures. UpdateMaxSpan has to follow the last
 * change to the channels, since layout and painting rely on the span it finds. A strip starts at
 * image row 8, and its largest value sits on row B - 1 of the strip.
 */
#include "GraphLayout.h"
#include "GraphPainter.h"
#include "GraphPicture.h"
#include "PaintedPixels.h"
#include "ScanBitmaps.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::At;
using test::BandHeight;
using test::Channel;
using test::kFuchsia;
using test::kLime;
using test::kSentinel;
using test::UpdateMaxSpan;

QImage PaintWith(const ChannelStore& store, std::int32_t scan, StripHeight height, int rows = 700)
{
    QImage image(800, rows, QImage::Format_RGB32);
    // The sentinel colour marks pixels the painting did not touch, while the black brush gives
    // strips a background of 0, so a test can tell a gap from an empty part of a strip.
    image.fill(0xFF000000u | kSentinel);
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    QString header;
    QPainter painter(&image);
    PaintGraph(store, scan, IntRect{}, painter, QPoint(), bitmap, header, height);
    return image;
}

// A scan of `base` everywhere but at the marked columns, right of the label so that no
// point hides under it.
std::vector<std::uint16_t> Scan(std::uint16_t base,
                                std::vector<std::pair<int, std::uint16_t>> marks)
{
    std::vector<std::uint16_t> samples(256, base);
    for (const auto& [column, value] : marks)
        samples[std::size_t(column)] = value;
    return samples;
}

TEST(StripHeight, FittedPointRowsScaleTheExactRule)
{
    // Row of a point below the label band's last row (B - 1); a fraction spreads over two rows.
    struct Case {
        const char* name;
        std::vector<std::uint16_t> samples; // one scan: Span = DataSpan
        std::int32_t rows;                  // N
        int column;
        double below; // expected row - (B - 1)
    };
    // A point lies (largest - value) * N / span rows below the top one. Value 25 with N = 50 and
    // span 100 gives 75 * 50 / 100 = 37.5, so two rows share its colour; 65023 gives 512 * 64 /
    // 65535, just over half a row. A span of 0 leaves nothing to divide by, and its points go on
    // top.
    const Case cases[] = {
        {"largest on top", Scan(0, {{202, 100}}), 50, 202, 0},
        {"smallest at the bottom", Scan(0, {{202, 100}}), 50, 201, 50},
        {"halfway", Scan(0, {{202, 100}, {204, 50}}), 50, 204, 25},
        {"fraction spreads", Scan(0, {{202, 100}, {204, 25}}), 50, 204, 37.5},
        {"taller than the span", Scan(0, {{202, 10}}), 256, 201, 256},
        {"full range into 64", Scan(0, {{202, 65535}, {205, 65023}}), 64, 205, 512.0 * 64 / 65535},
        {"span 0: every point on top", Scan(7, {}), 64, 201, 0},
    };
    const std::int32_t B = BandHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelStore store;
        store.GraphData[0].push_back(Channel("f0.txt", c.samples));
        UpdateMaxSpan(store);
        const QImage image = PaintWith(store, 0, StripHeight{c.rows});
        // The colour depends on the column: 201 and 204 divide by 3 and are lime, 202 and 205 are
        // fuchsia.
        const std::uint32_t colour = c.column % 3 == 0 ? kLime : kFuchsia;
        const double row = B - 1 + c.below;
        const int x = 8 + c.column;
        if (row == std::floor(row)) {
            EXPECT_EQ(At(image, x, 8 + int(row)), colour);
            EXPECT_EQ(At(image, x, 8 + int(row) + 1), 0u);
        } else {
            // Both rows take part of the colour, the nearer one more.
            const std::uint32_t upper = At(image, x, 8 + int(row));
            const std::uint32_t lower = At(image, x, 8 + int(row) + 1);
            EXPECT_NE(upper, 0u);
            EXPECT_NE(lower, 0u);
            EXPECT_EQ(At(image, x, 8 + int(row) - 1), 0u);
            EXPECT_EQ(At(image, x, 8 + int(row) + 2), 0u);
        }
    }
}

TEST(StripHeight, AScanKeepsItsSizeRelativeToItsChannel)
{
    // Scan 1 varies over 20 of the channel's 100 units: a fifth of the strip's rows.
    std::vector<std::uint16_t> samples = Scan(0, {{202, 100}});
    const std::vector<std::uint16_t> second = Scan(40, {{202, 60}});
    samples.insert(samples.end(), second.begin(), second.end());
    ChannelStore store;
    store.GraphData[0].push_back(Channel("f0.txt", samples));
    UpdateMaxSpan(store);
    const std::int32_t B = BandHeight();
    const QImage image = PaintWith(store, 1, StripHeight{50});
    EXPECT_EQ(At(image, 8 + 202, 8 + B - 1), kFuchsia);
    // The scale is the channel's, so the base lies (60 - 40) * 50 / 100 = 10 rows down. Scaled by
    // the scan's own span of 20 it would lie 50 down, which the next check rules out.
    EXPECT_EQ(At(image, 8 + 201, 8 + B - 1 + 10), kLime);
    EXPECT_EQ(At(image, 8 + 201, 8 + B - 1 + 50), 0u);
}

TEST(StripHeight, HeightEqualToTheSpanIsTheExactPicture)
{
    ChannelStore store;
    store.GraphData[0].push_back(Channel("a0.txt", test::Wave(600, 90)));
    store.GraphData[2].push_back(Channel("m0.txt", test::Wave(600, 90, 3000)));
    UpdateMaxSpan(store);
    // With as many rows as span units the scale is 1 and no point falls between rows, which needs
    // the largest span to be 90. The 600 samples make two full scans and one of 88, so an
    // incomplete scan is compared too.
    ASSERT_EQ(store.MaxSpan, 90);
    for (std::int32_t scan : {0, 1, 2})
        EXPECT_EQ(PaintWith(store, scan, StripHeight{90}), PaintWith(store, scan, StripHeight{}))
            << scan;
}

TEST(StripHeight, StripsStandNPlusBPlus8ApartWhateverTheirSpans)
{
    ChannelStore store;
    store.GraphData[1] = {Channel("b0.txt", test::Wave(300, 300)),
                          Channel("b1.txt", test::Wave(300, 5)),
                          Channel("b2.txt", test::Wave(300, 0))};
    UpdateMaxSpan(store);
    const std::int32_t B = BandHeight();
    const StripHeight height{40};
    const QImage image = PaintWith(store, 0, height);
    // Strips of GraphData[1] stand in the second column, from x = 8 + 256 + 8 = 272. The last of
    // their 256 columns is clear of the label.
    const int right = 272 + 255;
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const int top = 8 + j * (40 + B + 8);
        EXPECT_EQ(At(image, right, top - 1), kSentinel);
        EXPECT_EQ(At(image, right, top), 0u);
        EXPECT_EQ(At(image, right, top + 40 + B), 0u); // the bitmap's last row: N + B + 1 rows
        EXPECT_EQ(At(image, right, top + 40 + B + 1), kSentinel);
    }
    EXPECT_EQ(StripPitch(store.MaxSpan, B, height), 40 + B + 8);
    EXPECT_EQ(GraphHeight(store, B, height), 3 * (40 + B + 8) + 16);
    // In the exact form each strip takes the largest span, 300, even for the channels that span 5
    // and 0.
    EXPECT_EQ(GraphHeight(store, B, StripHeight{}), 3 * (300 + B + 8) + 16);
}

TEST(StripHeight, StripAtFollowsTheFittedLayout)
{
    ChannelStore store;
    store.GraphData[0] = {Channel("a0.txt", test::Wave(300, 1000)),
                          Channel("a1.txt", test::Wave(300, 1000))};
    UpdateMaxSpan(store);
    const std::int32_t B = BandHeight();
    const StripHeight height{32};
    // A strip covers 32 + B + 1 rows out of a pitch of 32 + B + 8, so the seven rows after it
    // belong to no channel.
    const std::int64_t next = 8 + 32 + B + 8;
    struct Case {
        const char* name;
        std::int64_t y;
        std::optional<std::size_t> channel;
    };
    const Case cases[] = {
        {"first row", 8, 0},
        {"last row", 8 + 32 + B, 0},
        {"gap below", 8 + 32 + B + 1, std::nullopt},
        {"next strip", next, 1},
        {"below the last", next + 32 + B + 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto place = StripAt(store, B, 8 + 10, c.y, height);
        ASSERT_EQ(place.has_value(), c.channel.has_value()) << c.name;
        if (place) {
            EXPECT_EQ(place->channel, *c.channel) << c.name;
        }
    }
    EXPECT_TRUE(StripAt(store, B, 18, 8 + 500, StripHeight{}).has_value()) << "exact: 1000 rows";
}

TEST(StripHeight, SavedPictureIsTheFittedPaint)
{
    ChannelStore store;
    store.GraphData[0].push_back(Channel("a0.txt", test::Wave(512, 4000)));
    UpdateMaxSpan(store);
    const std::int32_t B = BandHeight();
    const StripHeight height{64};
    const std::int32_t rows = GraphHeight(store, B, height);
    test::TempDir dir;
    const std::string path = dir.Path("fitted.png");
    SaveGraphPicture(store, 1, rows, 0xFFEEEEEE, path, 16, {}, height);
    QImage whole(800, rows, QImage::Format_RGB32);
    // This has to be the background passed to SaveGraphPicture, since the margins around the strip
    // keep it and are compared too.
    whole.fill(0xFFEEEEEE);
    {
        TScanBitmap bitmap;
        bitmap.Canvas().SetBrushColor(clBlack);
        QString header;
        QPainter painter(&whole);
        PaintGraph(store, 1, IntRect{}, painter, QPoint(), bitmap, header, height);
    }
    // The file may load in another pixel format, and images of different formats do not compare
    // equal, so it is converted first.
    EXPECT_EQ(QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32), whole);
}

} // namespace
} // namespace orvalis
