/*
 * Paints small channel stores into an image prefilled with a marker colour, then compares pixels
 * and header with what the layout rules give. Range r has its column at x = 8 + 264 * r, channel j
 * its strip at y = 8 + j * (MaxSpan + B + 8), and a strip is 256 columns by Span + B + 1 rows.
 * Font() measures B, Paint() runs the painter, and ExpectStrip() and Line() work out the result
 * anew from the store. MaxSpan must be set before a paint and still hold for the check. The last
 * two tests use half-loaded channels, whose samples and scans disagree.
 */
#include "GraphPainter.h"
#include "ChannelLoader.h"
#include "Errors.h"
#include "PaintedPixels.h"
#include "ScanBitmaps.h"
#include "ScanSelector.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::At;
using test::Channel;
using test::kFuchsia;
using test::kLime;
using test::kSentinel;
using test::UpdateMaxSpan;
using test::Wave;

// B is the distance from a strip's top to the row where a value of Baseline + DataSpan - 1 lies.
// It leaves room for the label, whose text starts at row 2.
struct StripFont {
    QFont font;
    int B;
};

// Measured at run time rather than written as a number, because the height of size 6 text depends
// on the fonts installed. Row numbers in the tests are given relative to B for the same reason.
StripFont Font()
{
    TScanBitmap probe;
    probe.Canvas().SetFontSize(6);
    return {probe.Canvas().Font(), probe.Canvas().TextHeight(QStringLiteral("Qqj10,")) + 2};
}

// The default width holds all three columns: the last one starts at 8 + 2 * 264 = 536 and ends
// before 792. A pixel that still has the marker colour after a paint was not touched.
QImage Target(int w = 800, int h = 400)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(0xFF000000u | kSentinel);
    return image;
}

struct Painted {
    QImage image;
    QString header;
};

// Runs one paint with a fresh bitmap. The header starts with old text, so a comparison with the
// result also shows that the painter replaces it and does not append. An empty clip stands for the
// whole graph, and origin is the graph point that lands on the target's top left pixel.
Painted Paint(const ChannelStore& store, std::int32_t scan, IntRect clip = {},
              QImage image = Target(), QPoint origin = {})
{
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    bitmap.SetSize(256, 256);
    QString header = QStringLiteral("old text");
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the image is returned.
        QPainter p(&image);
        PaintGraph(store, scan, clip, p, origin, bitmap, header);
    }
    return {image, header};
}

std::int32_t StripTop(const ChannelStore& store, int j)
{
    // The step uses the largest span of the store and not the channel's own. With MaxSpan 40,
    // channel 2 starts at 8 + 2 * (48 + B), however small its own span is.
    return 8 + j * (store.MaxSpan + Font().B + 8);
}

// Checks every pixel of strip (r, j) that lies on the target against the strip's model:
// black, the sample points in their colours, and the label cell left out.
void ExpectStrip(const QImage& target, const ChannelStore& store, int r, int j, std::int32_t p,
                 QPoint origin = {})
{
    SCOPED_TRACE("strip " + std::to_string(r) + "/" + std::to_string(j));
    const StripFont f = Font();
    const TGraphData& c = store.GraphData[r][j];
    const QString label = QFile::decodeName(QByteArray::fromStdString(c.FileName)) +
                          QStringLiteral(", span=") + QString::number(c.Span);
    const QFontMetrics metrics(f.font);
    const int labelRight = 2 + metrics.horizontalAdvance(label);
    const int labelBottom = 2 + metrics.height();
    const int left = 8 + 264 * r;
    const int top = StripTop(store, j);
    // The sign is tested before the cast, since -1 as a size_t would be a huge number. A scan
    // without a record leaves the strip plain black.
    const bool holds = p >= 0 && std::size_t(p) < c.Scans.size();
    // The bound is inclusive: rows 0 to Span + B make Span + B + 1 rows. No point falls on the
    // last one, as the smallest value of a scan lies at row B + DataSpan - 1 at the lowest.
    for (int row = 0; row <= c.Span + f.B; ++row) {
        const int ty = top + row - origin.y();
        // Parts outside the target are skipped, so a strip that lies wholly outside it is not
        // checked at all.
        if (ty < 0 || ty >= target.height())
            continue;
        for (int i = 0; i < 256; ++i) {
            const int tx = left + i - origin.x();
            if (tx < 0 || tx >= target.width())
                continue;
            // The label's pixels depend on the font and hide the points beneath them, so the model
            // makes no statement about this cell.
            if (i >= 2 && i < labelRight && row >= 2 && row < labelBottom)
                continue;
            std::uint32_t expected = 0;
            // The sample count is tested as well as the record, because a channel may keep records
            // of an earlier, longer file. With 356 samples, scan 1 has points in columns 0 to 99
            // and black from column 100 on.
            if (holds && std::size_t(p) * 256 + i < c.Samples.size()) {
                const TScanData& s = c.Scans[p];
                // Larger values lie higher. With Baseline 480 and DataSpan 220, the value 480
                // gives row 219 + B and the value 700 gives 219 - 220 + B = B - 1, one row above
                // B.
                const int y = (s.DataSpan - 1) - (s.Values[i] - s.Baseline) + f.B;
                if (row == y)
                    expected = i % 3 == 0 ? kLime : kFuchsia;
            }
            ASSERT_EQ(At(target, tx, ty), expected) << "sample " << i << ", row " << row;
        }
    }
}

// The header line for channel j of a range; j starts again at 0 in each range. The numbers come
// from the scan record alone, so a channel whose samples were cut short still shows them, and one
// without the record shows just its CH part.
QString Line(int j, const TGraphData& c, std::int32_t p)
{
    QString line = QStringLiteral("\r\nCH%1").arg(j);
    if (p >= 0 && std::size_t(p) < c.Scans.size())
        line += QStringLiteral(" baseline:%1 DataSpan:%2")
                    .arg(c.Scans[p].Baseline)
                    .arg(c.Scans[p].DataSpan);
    return line;
}

TEST(GraphPainter, EmptyStoreWritesOnlyTheHeader)
{
    ChannelStore store;
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    bitmap.SetSize(256, 256);
    QImage image = Target(50, 50);
    QString header = QStringLiteral("Scan 3\r\nCH0 baseline:1 DataSpan:2");
    {
        QPainter p(&image);
        PaintGraph(store, 7, IntRect{}, p, QPoint(), bitmap, header);
    }
    // The stale channel line has to be gone too, not just the scan number. With no channel to
    // draw, the bitmap also keeps the size it came with.
    EXPECT_EQ(header, QStringLiteral("Scan 7"));
    EXPECT_EQ(bitmap.Width(), 256);
    EXPECT_EQ(bitmap.Height(), 256);
    EXPECT_EQ(image, Target(50, 50));
}

TEST(GraphPainter, ColumnOfAnUnfilledRangeStaysEmpty)
{
    struct Case {
        const char* name;
        int range;
        int left;
    };
    static const Case cases[] = {{"only range 1", 1, 272}, {"only range 2", 2, 536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelStore store;
        store.GraphData[c.range].push_back(Channel("run0.txt", Wave(256, 30)));
        UpdateMaxSpan(store);
        const Painted out = Paint(store, 0);
        ExpectStrip(out.image, store, c.range, 0, 0);
        // These three pixels border the strip on the left, on the right and above. The loop below
        // follows row 20 across the whole target; that row crosses the strip, which covers rows 8
        // to 38 + B.
        EXPECT_EQ(At(out.image, c.left - 1, 8), kSentinel);
        EXPECT_EQ(At(out.image, c.left + 256, 8), kSentinel);
        EXPECT_EQ(At(out.image, c.left + 255, 7), kSentinel);
        for (int x = 0; x < 800; ++x) {
            if (x < c.left || x >= c.left + 256) {
                ASSERT_EQ(At(out.image, x, 20), kSentinel) << x;
            }
        }
        EXPECT_EQ(out.header, QStringLiteral("Scan 0") + Line(0, store.GraphData[c.range][0], 0));
    }
}

TEST(GraphPainter, StripTopsAdvanceByMaxSpanForEveryChannel)
{
    ChannelStore store;
    // The largest span is in the middle, so a step taken from each channel's own span would put
    // channel 1 at 8 + (10 + B + 8) instead of 8 + (40 + B + 8) and be noticed.
    store.GraphData[0] = {Channel("a0.txt", Wave(300, 10)), Channel("a1.txt", Wave(300, 40)),
                          Channel("a2.txt", Wave(300, 20))};
    UpdateMaxSpan(store);
    ASSERT_EQ(store.MaxSpan, 40);
    const int B = Font().B;
    const Painted out = Paint(store, 1);
    for (int j = 0; j < 3; ++j) {
        const TGraphData& c = store.GraphData[0][j];
        const int top = 8 + j * (40 + B + 8);
        ExpectStrip(out.image, store, 0, j, 1);
        // Rows just outside the strip: the gap of MaxSpan - Span + 7 rows is untouched.
        EXPECT_EQ(At(out.image, 8 + 255, top - 1), kSentinel) << j;
        // This is the first row of the gap below the strip, and the next check takes the last one,
        // just above the following strip's top. For channel 0, with span 10, the gap is 40 - 10 +
        // 7 = 37 rows.
        EXPECT_EQ(At(out.image, 8 + 255, top + c.Span + B + 1), kSentinel) << j;
        EXPECT_EQ(At(out.image, 8 + 255, top + 40 + B + 7), kSentinel) << j;
    }
    EXPECT_EQ(out.header, QStringLiteral("Scan 1") + Line(0, store.GraphData[0][0], 1) +
                              Line(1, store.GraphData[0][1], 1) +
                              Line(2, store.GraphData[0][2], 1));
}

TEST(GraphPainter, PointsPlacedByTheirScanAndColouredByIndex)
{
    ChannelStore store;
    // Scans 0 and 2 keep values from 500 to 560, so their records differ from that of scan 1.
    // Reading the wrong record would move the points and change the header.
    std::vector<std::uint16_t> samples = Wave(768, 60, 500);
    samples[256 + 255] = 700; // largest of scan 1: row B - 1, clear of the label
    samples[256 + 254] = 480; // smallest: row B + DataSpan - 1
    store.GraphData[0].push_back(Channel("wave0.txt", samples));
    UpdateMaxSpan(store);
    const TScanData& s = store.GraphData[0][0].Scans[1];
    ASSERT_EQ(s.Baseline, 480);
    ASSERT_EQ(s.DataSpan, 220);

    const int B = Font().B;
    const Painted out = Paint(store, 1);
    ExpectStrip(out.image, store, 0, 0, 1);
    // The colour follows the index within the scan. Counted through the whole channel this sample
    // would be number 511, and 511 mod 3 = 1 would make it fuchsia; likewise its neighbour, number
    // 510, would turn lime.
    EXPECT_EQ(At(out.image, 8 + 255, 8 + B - 1), kLime); // 255 mod 3 = 0
    EXPECT_EQ(At(out.image, 8 + 254, 8 + B + 220 - 1), kFuchsia);
    EXPECT_EQ(out.header, QStringLiteral("Scan 1\r\nCH0 baseline:480 DataSpan:220"));
}

// The pixels of the target from `x` columns right of strip (r, 0)'s left edge and
// `rows` rows from its row B on, as text: '.' black, 'L' lime, 'F' fuchsia, '-' not
// painted, '?' anything else. Rows end with '\n'.
std::string Picture(const QImage& target, int r, int x, int columns, int rows)
{
    // A negative x starts the picture in the gap left of the strip, which is how a case can show
    // that the gap stays unpainted.
    const int left = 8 + 264 * r + x;
    // The picture starts at row B, below the label. A scan's largest value lies on row B - 1 and
    // is therefore not in the picture.
    const int top = 8 + Font().B;
    std::string text;
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < columns; ++i) {
            const std::uint32_t pixel = At(target, left + i, top + row);
            text += pixel == 0           ? '.'
                    : pixel == kLime     ? 'L'
                    : pixel == kFuchsia  ? 'F'
                    : pixel == kSentinel ? '-'
                                         : '?';
        }
        text += '\n';
    }
    return text;
}

// Drawn by hand, not by the painter's formula: row y of the strip shows the samples of
// value Baseline + DataSpan - 1 - (y - B), every third sample from the first in lime.
TEST(GraphPainter, SmallPicturesPixelForPixel)
{
    // Scan 0 runs 0 1 2 1 0 2 2 0 1 0, then zeros, and 3 as its last sample: DataSpan 3,
    // so value 2 lies on row B, 1 on B + 1, 0 on B + 2; the strip ends at row B + 3.
    std::vector<std::uint16_t> samples = {0, 1, 2, 1, 0, 2, 2, 0, 1, 0};
    samples.resize(256, 0);
    samples[255] = 3;
    // Scan 1 of six samples, 2 0 1 2 0 1: DataSpan 2, so 1 lies on row B, 0 on B + 1.
    samples.insert(samples.end(), {2, 0, 1, 2, 0, 1});

    struct Case {
        const char* name;
        int range;
        std::int32_t scan;
        int x; // first column shown, from the strip's left edge
        const char* picture;
    };
    // In the last case the two samples of value 2 lie on row B - 1, above the picture. They stand
    // in columns 0 and 3, which is why no lime point shows there.
    const Case cases[] = {
        {"whole scan, first column", 0, 0, 0,
         "..F..FL...\n"
         ".F.L....F.\n"
         "L...F..F.L\n"
         "..........\n"},
        {"left edge of the third column; the gap before it unpainted", 2, 0, -2,
         "--..F..FL.\n"
         "--.F.L....\n"
         "--L...F..F\n"
         "--........\n"},
        {"scan cut short: no points past its last sample", 1, 1, 0,
         "..F..F....\n"
         ".F..F.....\n"
         "..........\n"
         "..........\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelStore store;
        store.GraphData[c.range].push_back(Channel("p0.txt", samples));
        UpdateMaxSpan(store);
        ASSERT_EQ(store.MaxSpan, 3);
        const Painted painted = Paint(store, c.scan);
        EXPECT_EQ(Picture(painted.image, c.range, c.x, 10, 4), c.picture);
    }
}

TEST(GraphPainter, PointsUnderTheLabelAreHidden)
{
    ChannelStore store;
    std::vector<std::uint16_t> samples(256, 100);
    // Index 3 is a multiple of 3, so without the label this pixel would be lime: row 99 - 100 + B
    // = B - 1.
    samples[3] = 200; // the largest sample falls on row B - 1, inside the label's cells
    store.GraphData[0].push_back(Channel("x0.txt", samples));
    UpdateMaxSpan(store);
    const Painted out = Paint(store, 0);
    const std::uint32_t covered = At(out.image, 8 + 3, 8 + Font().B - 1);
    // Whether a glyph or its background covers the point depends on the font, so the test asks
    // just that the pixel was painted and is not lime.
    EXPECT_NE(covered, kLime);
    EXPECT_NE(covered, kSentinel);
}

TEST(GraphPainter, ChannelsWithoutTheWholeScan)
{
    struct Case {
        const char* name;
        TGraphData channel;
        std::int32_t scan;
    };
    // Samples without any scan record: the strip has to be black, with Span 0 just B + 1 rows
    // high, and the header line has to end after CH1.
    TGraphData partial = Channel("new0.txt", Wave(2560, 50));
    partial.Samples.assign(
        600,
        0); // as the loader leaves it while setting the scan maximum: samples sized, scans not yet
    partial.Scans.clear();
    partial.Span = 0;
    TGraphData reused = Channel("new1.txt", Wave(2560, 50));
    // Scan 1 now has 300 - 256 = 44 samples while its record is still there, so 44 points are
    // drawn and the header still gives the record's numbers.
    reused.Samples.resize(300); // scans still those of the earlier, longer file
    const Case cases[] = {
        {"ends inside scan p", Channel("short0.txt", Wave(256 + 100, 50)), 1},
        {"fewer samples than p * 256 + 1", Channel("short0.txt", Wave(256, 50)), 1},
        {"no scan record p, samples present", partial, 1},
        {"earlier scans kept, samples cut short", reused, 1},
        {"negative scan number", Channel("neg0.txt", Wave(256, 50)), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelStore store;
        // A complete channel comes first in every case, which shows that the odd one after it does
        // not disturb its neighbour. For scan -1 both strips are black and the header reads Scan
        // -1, CH0, CH1 without numbers.
        store.GraphData[0].push_back(Channel("full0.txt", Wave(768, 50)));
        store.GraphData[0].push_back(c.channel);
        // Set by hand to the full channel's span, so that the second strip's place is the same in
        // all cases.
        store.MaxSpan = 50;
        const Painted out = Paint(store, c.scan);
        ExpectStrip(out.image, store, 0, 0, c.scan);
        ExpectStrip(out.image, store, 0, 1, c.scan);
        EXPECT_EQ(out.header, QStringLiteral("Scan %1").arg(c.scan) +
                                  Line(0, store.GraphData[0][0], c.scan) +
                                  Line(1, store.GraphData[0][1], c.scan));
    }
}

TEST(GraphPainter, ClipDecidesWhichStripsAreDrawn)
{
    ChannelStore store;
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 3; ++j)
            store.GraphData[r].push_back(
                Channel("r" + std::to_string(r) + "c" + std::to_string(j) + ".txt",
                        Wave(256, 20 + 5 * j, 100 * r)));
    UpdateMaxSpan(store);
    const int B = Font().B;
    const int pitch = store.MaxSpan + B + 8;
    // The last row of strip j, counted inclusively. Range 0 can stand for all three, because the
    // spans 20, 25 and 30 depend on j alone.
    auto bottom = [&](int j) { return 8 + j * pitch + store.GraphData[0][j].Span + B; };

    struct Case {
        const char* name;
        IntRect clip;
        std::vector<std::pair<int, int>> drawn; // (range, channel) in drawing order
    };
    // Touching edges count as overlap on all four sides. Column 1 runs from 272 to a right bound
    // of 528, so a clip ending at x = 272 and one starting at x = 528 both draw it, while column
    // 2, from 536 on, is left out by a clip that ends at 530.
    const Case cases[] = {
        {"four zeros: everything",
         {0, 0, 0, 0},
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"column left equals clip right", {0, 0, 272, 8}, {{0, 0}, {1, 0}}},
        {"column right bound equals clip left", {528, 0, 530, 8}, {{1, 0}}},
        {"strip top equals clip bottom", {0, 9, 300, 8 + pitch}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"strip bottom equals clip top", {600, bottom(1), 700, bottom(1)}, {{2, 1}}},
        {"one strip in the middle", {300, 8 + pitch + 3, 301, 8 + pitch + 4}, {{1, 1}}},
        {"nothing", {0, 1000, 800, 1100}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Painted out = Paint(store, 0, c.clip);
        QString header = QStringLiteral("Scan 0");
        // Ranges outside, channels inside: the header lists the drawn strips in this order, so the
        // loops must not be swapped.
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < 3; ++j) {
                const bool drawn = std::find(c.drawn.begin(), c.drawn.end(),
                                             std::make_pair(r, j)) != c.drawn.end();
                if (drawn) {
                    ExpectStrip(out.image, store, r, j, 0);
                    header += Line(j, store.GraphData[r][j], 0);
                } else {
                    // One pixel in the strip's top row and last column stands for the whole strip,
                    // as it would be painted if the strip were drawn.
                    EXPECT_EQ(At(out.image, 8 + 264 * r + 255, 8 + j * pitch), kSentinel)
                        << r << "/" << j;
                }
            }
        EXPECT_EQ(out.header, header);
    }
}

TEST(GraphPainter, OriginAndTargetClipShowTheSamePicture)
{
    ChannelStore store;
    store.GraphData[0].push_back(Channel("tall0.txt", Wave(512, 65535, 0)));
    store.GraphData[1].push_back(Channel("tall1.txt", Wave(512, 3000, 200)));
    store.GraphData[2].push_back(Channel("tall2.txt", Wave(512, 65000, 100)));
    UpdateMaxSpan(store);
    struct Case {
        const char* name;
        QPoint origin;
        QRect painterClip; // empty: none
        QPoint translate;
    };
    static const Case cases[] = {
        {"top of the strips", {0, 0}, {}, {}},
        {"scrolled into the middle", {0, 30000}, {}, {}},
        {"scrolled to the last rows", {0, 65400}, {}, {}},
        {"scrolled sideways", {300, 100}, {}, {}},
        {"painter clip", {0, 20000}, {QRect(10, 50, 500, 30)}, {}},
        {"translated painter", {0, 1000}, {}, {5, -40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = Target(800, 300);
        TScanBitmap bitmap;
        bitmap.Canvas().SetBrushColor(clBlack);
        QString header;
        {
            QPainter p(&image);
            // The translation is also added to the origin given to the painter, so the two cancel.
            // With origin (0, 1000) and translation (5, -40) the painter gets (5, 960); graph
            // point (8, 1008) becomes (3, 48) and lands on device pixel (8, 8), as it would
            // without translation.
            p.translate(c.translate);
            // The clip rectangle is given in device pixels but set after the translation, in
            // translated coordinates, so it has to be moved back first.
            if (!c.painterClip.isEmpty())
                p.setClipRect(c.painterClip.translated(-c.translate));
            // Graph point g lands at device g - origin + translate.
            PaintGraph(store, 1, IntRect{}, p, c.origin + c.translate, bitmap, header);
        }
        if (c.painterClip.isEmpty()) {
            for (int r = 0; r < 3; ++r)
                ExpectStrip(image, store, r, 0, 1, c.origin);
            continue;
        }
        // A clipped target can't go through ExpectStrip, which expects whole strips. It is held
        // against an unclipped paint at the same origin: the same pixels inside the clip, the
        // marker colour outside.
        const Painted whole = Paint(store, 1, IntRect{}, Target(800, 300), c.origin);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const std::uint32_t want =
                    c.painterClip.contains(x, y) ? At(whole.image, x, y) : kSentinel;
                ASSERT_EQ(At(image, x, y), want) << x << "," << y;
            }
    }
}

TEST(GraphPainter, NonAsciiFileNameIsDecodedAsThePlatformDoes)
{
    const QString name = QStringLiteral("Kanal_\u00e4\u00f8\u4e2d0.txt");
    ChannelStore store;
    // The store keeps file names as bytes in the platform's encoding, so the painter has to decode
    // them before it can draw the label.
    store.GraphData[0].push_back(Channel(QFile::encodeName(name).toStdString(), Wave(256, 30)));
    UpdateMaxSpan(store);
    const Painted out = Paint(store, 0);

    // Draws the expected label from the original QString on the same kind of canvas. The brush,
    // font colour and size have to match the painter's, or the glyph pixels would differ even for
    // a rightly decoded name.
    TScanBitmap reference;
    reference.SetSize(256, store.MaxSpan + Font().B + 1);
    reference.Canvas().SetBrushColor(clBlack);
    reference.Canvas().FillRect();
    reference.Canvas().SetFontColor(clGray);
    reference.Canvas().SetFontSize(6);
    reference.Canvas().TextOut(2, 2, name + QStringLiteral(", span=30"));
    for (int y = 2; y < 2 + Font().B - 2; ++y)
        for (int x = 2; x < 200; ++x) {
            const std::uint32_t want = reference.GetPixel(x, y);
            // Points never show through the label; where it is black a point may lie.
            if (want != 0) {
                ASSERT_EQ(At(out.image, 8 + x, 8 + y), want) << x << "," << y;
            }
        }
}

TEST(GraphPainter, OverflowEndsThePaintKeepingWhatWasDrawn)
{
    const int B = Font().B;
    struct Case {
        const char* name;
        std::int32_t maxSpan;
        int stripsDrawn;
    };
    // The top of a strip advances by MaxSpan + B + 8. In the first case one advance of about 2^30
    // still fits in 32 bits and the second does not. In the other, (2^31 - 1 - 7 - B) + B + 8 =
    // 2^31 is one too many at once.
    static const Case cases[] = {
        {"second strip's advance overflows", (1 << 30), 1},
        {"first advance overflows", std::numeric_limits<std::int32_t>::max() - 7 - B, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelStore store;
        store.GraphData[0] = {Channel("o0.txt", Wave(256, 20)), Channel("o1.txt", Wave(256, 25)),
                              Channel("o2.txt", Wave(256, 30))};
        store.MaxSpan = c.maxSpan;
        // Set up here and not through Paint(), whose bitmap, image and header would be lost when
        // the exception leaves it.
        TScanBitmap bitmap;
        bitmap.Canvas().SetBrushColor(clBlack);
        QImage image = Target();
        QString header;
        {
            QPainter p(&image);
            try {
                PaintGraph(store, 0, IntRect{}, p, QPoint(), bitmap, header);
                ADD_FAILURE() << "no exception";
            } catch (const EIntOverflow& e) {
                EXPECT_STREQ(e.what(), "Integer overflow");
            }
        }
        // A strip enters the header once it is drawn, so the text has to stop at the strip whose
        // advance failed.
        QString expected = QStringLiteral("Scan 0");
        for (int j = 0; j < c.stripsDrawn; ++j)
            expected += Line(j, store.GraphData[0][j], 0);
        EXPECT_EQ(header, expected);
        // The bitmap was sized for the strip whose advance overflowed.
        EXPECT_EQ(bitmap.Height(), store.GraphData[0][c.stripsDrawn].Span + B + 1);
        // An overflow on the first advance must come before any drawing, which leaves the target
        // wholly in its marker colour.
        if (c.stripsDrawn > 0) {
            store.MaxSpan = 0; // strip 0's place does not depend on MaxSpan
            ExpectStrip(image, store, 0, 0, 0);
        } else {
            EXPECT_EQ(image, Target());
        }
    }
}

// --- A paint from inside a load ---------------------------------------------

class PaintingHost : public LoaderHost {
public:
    // The handler paints whenever the selector's position changes, which includes changes made in
    // the middle of a load. It captures this and the store by reference, so the host must not be
    // moved and the store has to outlive it.
    explicit PaintingHost(ChannelStore& store) : store_(store)
    {
        bitmap_.Canvas().SetBrushColor(clBlack);
        selector.OnChange = [this] {
            QImage image = Target(800, 500);
            {
                QPainter p(&image);
                PaintGraph(store_, selector.Position(), IntRect{}, p, QPoint(), bitmap_, header_);
            }
            // The store is copied along with the picture, because the load goes on changing it and
            // the checks need the state that was painted.
            paints.push_back({store_, selector.Position(), image, header_});
        };
    }
    // The loader calls this during a load. Lowering the maximum below the position moves the
    // position, and that move triggers the paint.
    void SetScanMax(std::int32_t max) override { selector.SetMax(max); }
    // Ignored, so that the list holds just the paints that a change of position set off.
    void RequestRepaint() override {}
    void SetGraphHeight(std::int32_t) override {}

    struct Snapshot {
        ChannelStore store;
        std::int32_t scan;
        QImage image;
        QString header;
    };
    ScanSelector selector;
    std::vector<Snapshot> paints;

private:
    ChannelStore& store_;
    TScanBitmap bitmap_;
    QString header_;
};

TEST(GraphPainter, RepaintDuringALoadReadsOnlyScansTheChannelHolds)
{
    test::TempDir folder;
    const std::string first = folder.WriteSamples("a0.txt", Wave(2560, 300));
    const std::string second = folder.WriteSamples("b0.txt", Wave(600, 80, 40));
    // This path is not handed to the load below; b1.txt is taken in as channel 1 along with
    // b0.txt.
    folder.WriteSamples("b1.txt", Wave(300, 90, 7));

    ChannelStore store;
    PaintingHost host(store);
    LoadChannelSet(store, host, 0, {first});
    ASSERT_EQ(host.selector.Max(), 9);
    // Puts the position at the end, so that both shorter files force it down. This step paints as
    // well, hence the clear that follows.
    host.selector.SetPosition(9);
    host.paints.clear();

    LoadChannelSet(store, host, 0, {second});
    // One paint for each file: the position falls from 9 to 1 and then to 0. The numbers are whole
    // scans less one, as 600 / 256 gives 2 and 300 / 256 gives 1.
    ASSERT_EQ(host.paints.size(), 2u);

    // While b0 sets the scan maximum: entry 0 has the new name and 600 samples, the earlier scans.
    const auto& reused = host.paints[0];
    EXPECT_EQ(reused.scan, 1);
    EXPECT_EQ(reused.store.GraphData[0][0].FileName, "b0.txt");
    EXPECT_EQ(reused.store.GraphData[0][0].Scans.size(), 10u);
    // The header shows the record of scan 1 left from a0.txt, since the records for b0.txt are not
    // there yet.
    EXPECT_EQ(reused.header, QStringLiteral("Scan 1") + Line(0, reused.store.GraphData[0][0], 1));
    ExpectStrip(reused.image, reused.store, 0, 0, 1);

    // While b1 sets the scan maximum: entry 1 is new, with 300 zero samples and no scans at all.
    const auto& fresh = host.paints[1];
    EXPECT_EQ(fresh.scan, 0);
    ASSERT_EQ(fresh.store.GraphData[0].size(), 2u);
    EXPECT_TRUE(fresh.store.GraphData[0][1].Scans.empty());
    // By now b0.txt is complete and shows its numbers, while channel 1 has samples but no record
    // and gets a bare CH1 over a black strip.
    EXPECT_EQ(fresh.header, QStringLiteral("Scan 0") + Line(0, fresh.store.GraphData[0][0], 0) +
                                QStringLiteral("\r\nCH1"));
    ExpectStrip(fresh.image, fresh.store, 0, 0, 0);
    ExpectStrip(fresh.image, fresh.store, 0, 1, 0);
}

// Builds the same two half-loaded states directly in the store, so that they are tested apart from
// the loader's order of work.
TEST(GraphPainter, PartialEntryBuiltByHandAtTheSelectorStep)
{
    ChannelStore store;
    store.GraphData[0].push_back(Channel("old0.txt", Wave(2560, 300)));
    store.GraphData[0].push_back(Channel("old1.txt", Wave(2560, 200)));
    UpdateMaxSpan(store);
    // A new drop has cut the list to entry 0 and is setting the scan maximum.
    store.GraphData[0].resize(1);
    store.GraphData[0][0].FileName = "new0.txt";
    // Scan 2 keeps its record but has just 700 - 512 = 188 samples, so columns 188 to 255 must
    // stay black.
    store.GraphData[0][0].Samples.resize(700);
    store.GraphData[1].push_back(TGraphData{});
    store.GraphData[1][0].FileName = "fresh0.txt";
    store.GraphData[1][0].Samples.resize(700);

    const Painted out = Paint(store, 2);
    ExpectStrip(out.image, store, 0, 0, 2);
    ExpectStrip(out.image, store, 1, 0, 2);
    // CH0 appears twice because the second strip is the first channel of range 1, and it has no
    // scan record to take numbers from.
    EXPECT_EQ(out.header, QStringLiteral("Scan 2") + Line(0, store.GraphData[0][0], 2) +
                              QStringLiteral("\r\nCH0"));
}

} // namespace
} // namespace orvalis
