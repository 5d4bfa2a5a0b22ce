#include "GraphLayout.h"
#include "GraphPainter.h"
#include "PaintedPixels.h"
#include "ScanBitmaps.h"
#include "TestChannels.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

struct Painted {
    QImage image;
    QString header;
};

Painted PaintWith(const ChannelStore& store, std::int32_t scan, StripHeight height,
                  StripStyle style)
{
    Painted out{QImage(800, 700, QImage::Format_RGB32), {}};
    out.image.fill(0xFF000000u | kSentinel);
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    QPainter painter(&out.image);
    PaintGraph(store, scan, IntRect{}, painter, QPoint(), bitmap, out.header, height, style);
    return out;
}

std::uint32_t ColourOf(int column)
{
    return column % 3 == 0 ? kLime : kFuchsia;
}

// `base` everywhere but at the marked columns, right of the label.
std::vector<std::uint16_t> Scan(std::uint16_t base,
                                std::vector<std::pair<int, std::uint16_t>> marks)
{
    std::vector<std::uint16_t> samples(256, base);
    for (const auto& [column, value] : marks)
        samples[std::size_t(column)] = value;
    return samples;
}

std::vector<std::uint16_t> Joined(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows of the strip's column `column` (strip at the top of range 0) that hold a colour.
std::vector<int> LitRows(const QImage& image, int column, int rows)
{
    std::vector<int> lit;
    for (int y = 0; y < rows; ++y)
        if (At(image, 8 + column, 8 + y) != 0)
            lit.push_back(y);
    return lit;
}

TEST(StripStyle, ChannelScalePutsEachValueOnTheChannelsRow)
{
    // The channel's largest sample is in scan 0, its smallest too: Baseline 100, Span 200.
    // Scan 1 (200..250) is drawn from its own extremes on the scan's scale, but on the
    // channel's its 250 stands a quarter down and its 200 halfway.
    const std::vector<std::uint16_t> samples =
        Joined(Scan(100, {{202, 300}}), Scan(200, {{202, 250}}));
    struct Case {
        const char* name;
        std::int32_t scan;
        std::int32_t rows; // 0: exact
        StripScale scale;
        int column;
        double below; // expected row - (B - 1)
    };
    const Case cases[] = {
        {"exact: the channel's highest on top", 0, 0, StripScale::Channel, 202, 0},
        {"exact: the channel's lowest at the bottom", 0, 0, StripScale::Channel, 201, 200},
        {"exact: another scan's level keeps its row", 1, 0, StripScale::Channel, 201, 100},
        {"exact: 250", 1, 0, StripScale::Channel, 202, 50},
        {"scan scale: the scan's highest on top", 1, 0, StripScale::Scan, 202, 0},
        {"scan scale: the scan's lowest at DataSpan", 1, 0, StripScale::Scan, 201, 50},
        {"fitted: x N / Span", 1, 50, StripScale::Channel, 201, 25},
        {"fitted: the lowest on row B - 1 + N", 0, 64, StripScale::Channel, 201, 64},
        {"fitted: a fraction spreads", 1, 50, StripScale::Channel, 202, 12.5},
    };
    ChannelStore store;
    store.GraphData[0].push_back(Channel("f0.txt", samples));
    UpdateMaxSpan(store);
    ASSERT_EQ(store.GraphData[0][0].Baseline, 100);
    ASSERT_EQ(store.GraphData[0][0].Span, 200);
    const std::int32_t B = BandHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = PaintWith(store, c.scan, StripHeight{c.rows}, {c.scale, false}).image;
        const double row = B - 1 + c.below;
        const int whole = int(std::floor(row));
        if (row == whole) {
            EXPECT_EQ(LitRows(image, c.column, StripRows(200, B, StripHeight{c.rows})),
                      std::vector<int>{whole});
            EXPECT_EQ(At(image, 8 + c.column, 8 + whole), ColourOf(c.column));
        } else {
            EXPECT_EQ(LitRows(image, c.column, StripRows(200, B, StripHeight{c.rows})),
                      (std::vector<int>{whole, whole + 1}));
        }
    }
}

TEST(StripStyle, ChannelOfSpanZeroIsOnItsMiddleRow)
{
    ChannelStore store;
    store.GraphData[0].push_back(Channel("f0.txt", Scan(7, {})));
    UpdateMaxSpan(store);
    const std::int32_t B = BandHeight();
    struct Case {
        std::int32_t rows;
        int below;
    };
    // An odd height rounds down, so the level stays one whole row.
    for (const Case c : {Case{0, 0}, Case{64, 32}, Case{63, 31}, Case{1, 0}}) {
        const QImage image = PaintWith(store, 0, StripHeight{c.rows}, {StripScale::Channel}).image;
        EXPECT_EQ(LitRows(image, 201, StripRows(0, B, StripHeight{c.rows})),
                  std::vector<int>{B - 1 + c.below})
            << c.rows;
    }
}

TEST(StripStyle, StyleKeepsTheLayoutHeaderAndLabel)
{
    ChannelStore store;
    store.GraphData[0].push_back(Channel("a0.txt", test::Wave(600, 90)));
    store.GraphData[0].push_back(Channel("a1.txt", test::Wave(600, 30, 3000)));
    store.GraphData[2].push_back(Channel("m0.txt", test::Wave(600, 50, 200)));
    UpdateMaxSpan(store);
    const std::int32_t B = BandHeight();
    const Painted plain = PaintWith(store, 1, StripHeight{}, {});
    for (const StripStyle style :
         {StripStyle{StripScale::Channel, false}, StripStyle{StripScale::Scan, true},
          StripStyle{StripScale::Channel, true}}) {
        const Painted styled = PaintWith(store, 1, StripHeight{}, style);
        EXPECT_EQ(styled.header, plain.header);
        // What lies outside the strips and the label band of each strip stays.
        for (int y = 0; y < 700; ++y)
            for (int x = 0; x < 800; ++x) {
                const bool outside = At(plain.image, x, y) == kSentinel;
                ASSERT_EQ(At(styled.image, x, y) == kSentinel, outside) << x << ", " << y;
            }
        for (int y = 0; y < B - 1; ++y)
            for (int x = 8; x < 8 + 60; ++x)
                ASSERT_EQ(At(styled.image, x, 8 + y), At(plain.image, x, 8 + y)) << x << ", " << y;
    }
}

TEST(StripStyle, JoinedColumnsRunToTheNextSamplesRow)
{
    const std::int32_t B = BandHeight();
    const auto run = [B](int from, int to) {
        std::vector<int> rows;
        for (int y = from; y <= to; ++y)
            rows.push_back(B - 1 + y);
        return rows;
    };
    struct Case {
        const char* name;
        std::vector<std::uint16_t> samples;
        std::int32_t scan;
        std::int32_t rows; // 0: exact
        int column;
        std::vector<int> lit; // rows below B - 1
    };
    // A spike of one sample at 210: 209 climbs to it, 210 falls back, 211 stays a point.
    const std::vector<std::uint16_t> spike = Scan(100, {{210, 140}});
    // Span 100 into 50 rows: 212's 25 lies on row 37.5, which rounds to 38 (ties to even).
    const std::vector<std::uint16_t> fitted = Scan(0, {{210, 100}, {212, 25}});
    std::vector<std::uint16_t> last = Joined(Scan(0, {{210, 40}}), Scan(10, {{99, 30}}));
    last.resize(256 + 100);
    const Case cases[] = {
        {"up to the spike", spike, 0, 0, 209, run(0, 40)},
        {"down from the spike", spike, 0, 0, 210, run(0, 40)},
        {"level stays a point", spike, 0, 0, 211, run(40, 40)},
        {"the scan's last sample has no next", Scan(100, {{254, 140}}), 0, 0, 255, run(40, 40)},
        {"fitted: whole rows", fitted, 0, 50, 209, run(0, 50)},
        {"fitted: a fractional end rounds to even", fitted, 0, 50, 211, run(38, 50)},
        // 12.5 rounds to 12: the run is rows 12..50 and the point's own rows are in it.
        {"fitted: from a fractional point", Scan(0, {{210, 100}, {211, 75}}), 0, 50, 211,
         run(12, 50)},
        // Scan 1 holds 100 samples: column 98 climbs to 99's 30 (row 0 of its scan's 20),
        // 99 is the channel's last sample and has no next one.
        {"to the channel's last sample", last, 1, 0, 98, run(0, 20)},
        {"the channel's last sample", last, 1, 0, 99, run(0, 0)},
        {"past the last sample", last, 1, 0, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelStore store;
        store.GraphData[0].push_back(Channel("f0.txt", c.samples));
        UpdateMaxSpan(store);
        const std::int32_t span = store.GraphData[0][0].Span;
        const QImage image =
            PaintWith(store, c.scan, StripHeight{c.rows}, {StripScale::Scan, true}).image;
        EXPECT_EQ(LitRows(image, c.column, StripRows(span, B, StripHeight{c.rows})), c.lit);
        // Whole rows in the sample's colour, the point's own shading overwritten.
        for (const int row : c.lit)
            EXPECT_EQ(At(image, 8 + c.column, 8 + row), ColourOf(c.column)) << row;
    }
}

// The strip's right half as the painter draws it when only texts are there: its label
// band's grey highest value flush right, the lowest with its last row on the strip's.
QImage AxisOnly(std::int32_t rows, const QString& highest, const QString& lowest)
{
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    LabelBandHeight(bitmap);
    bitmap.SetSize(256, rows);
    TScanCanvas& canvas = bitmap.Canvas();
    canvas.FillRect();
    canvas.TextOut(256 - 2 - canvas.TextWidth(highest), 2, highest);
    if (!lowest.isEmpty())
        canvas.TextOut(256 - 2 - canvas.TextWidth(lowest), rows - canvas.TextHeight(lowest),
                       lowest);
    return bitmap.Image().copy();
}

TEST(StripStyle, FittedStripsOnTheChannelsScaleWriteItsValuesAtTheRightEdge)
{
    // 100 samples: the strip's right half holds no point, only what is written there.
    std::vector<std::uint16_t> samples(100, 1200);
    samples[50] = 3456;
    ChannelStore store;
    store.GraphData[0].push_back(Channel("f0.txt", samples));
    UpdateMaxSpan(store);
    const std::int32_t B = BandHeight();
    struct Case {
        const char* name;
        std::int32_t rows;
        StripScale scale;
        QString highest, lowest; // empty: none written
    };
    const Case cases[] = {
        {"fitted, channel", 64, StripScale::Channel, "3456", "1200"},
        {"too short for both", B / 2, StripScale::Channel, "3456", ""},
        {"fitted, scan: the scan's rows are not the channel's", 64, StripScale::Scan, "", ""},
        {"exact", 0, StripScale::Channel, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t rows = StripRows(2256, B, StripHeight{c.rows});
        const QImage image = PaintWith(store, 0, StripHeight{c.rows}, {c.scale, true}).image;
        QImage expected(256, rows, QImage::Format_RGB32);
        expected.fill(Qt::black);
        if (!c.highest.isEmpty())
            expected = AxisOnly(rows, c.highest, c.lowest);
        for (int y = 0; y < std::min(rows, 700 - 8); ++y)
            for (int x = 128; x < 256; ++x)
                ASSERT_EQ(At(image, 8 + x, 8 + y), At(expected, x, y)) << x << ", " << y;
    }
}

} // namespace
} // namespace orvalis
