/*
 * Tests the scan bitmap's storage and the canvas that paints on it. Pixel access goes through a
 * cache of row addresses, so many cases fetch rows, resize or paint, and then check that later
 * reads reach the current picture and not the old one. A counting subclass shows how often rows
 * are fetched. The rest pins down bounds, size errors, byte order against TColor, text cells and
 * copying to a painter, where pixels are compared one by one.
 */
#include "Errors.h"
#include "FetchCountingBitmap.h"
#include "ScanBitmaps.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

namespace orvalis {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// True when all four bytes of the pixel lie in the image. constBits is used because asking for
// writable bits could detach a shared image and move the very storage under test.
bool InsideImage(const QImage& image, const void* p)
{
    const auto* begin = image.constBits();
    const auto* end = begin + image.sizeInBytes();
    const auto* at = static_cast<const uchar*>(p);
    return at >= begin && at + 4 <= end;
}

// Without pixels, reads give 0, writes are ignored and the pointer is null; none of these raises.
TEST(ScanBitmap, CreatedEmpty)
{
    TScanBitmap bitmap;
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_EQ(bitmap.PixelPtr(0, 0), nullptr);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0u);
    bitmap.SetPixel(0, 0, 0x123456);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0u);

    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(0xFF0000FF);
    {
        // The painter ends with this scope, before the target's pixels are read.
        QPainter p(&target);
        bitmap.DrawTo(p, 0, 0);
    }
    EXPECT_EQ(target.pixel(0, 0), 0xFF0000FFu);
}

TEST(ScanBitmap, PixelPtrBounds)
{
    struct Case {
        const char* name;
        std::int32_t x, y;
        bool on;
    };
    // The extreme coordinates would wrap round in 32-bit offset arithmetic, so the bounds have to
    // be tested on the coordinates themselves.
    static const Case cases[] = {
        {"origin", 0, 0, true},        {"last", 255, 255, true},      {"right of", 256, 0, false},
        {"left of", -1, 0, false},     {"below", 0, 256, false},      {"above", 0, -1, false},
        {"far left", kMin, 0, false},  {"far right", kMax, 0, false}, {"far above", 0, kMin, false},
        {"far below", 0, kMax, false},
    };
    TScanBitmap bitmap;
    bitmap.SetSize(256, 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t* p = bitmap.PixelPtr(c.x, c.y);
        EXPECT_EQ(p != nullptr, c.on);
        if (p) {
            EXPECT_TRUE(InsideImage(bitmap.Image(), p));
            // Four bytes per pixel. This catches a pointer that is inside the image but on the
            // wrong row or column.
            EXPECT_EQ(reinterpret_cast<uchar*>(p),
                      bitmap.Image().scanLine(c.y) + 4 * static_cast<std::ptrdiff_t>(c.x));
        }
    }
}

// The raising twin of PixelPtr: same address on the bitmap, but an exception naming both
// coordinates where the other returns null.
TEST(ScanBitmap, CheckedPixelPtrMessage)
{
    struct Case {
        const char* name;
        std::int32_t x, y;
        const char* message;
    };
    static const Case cases[] = {
        {"right and above", 256, -1, "Pixel (256,-1) is off the bitmap."},
        {"left", -7, 3, "Pixel (-7,3) is off the bitmap."},
        {"extremes", kMin, kMax, "Pixel (-2147483648,2147483647) is off the bitmap."},
    };
    TScanBitmap bitmap;
    bitmap.SetSize(256, 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            bitmap.CheckedPixelPtr(c.x, c.y);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The raised errors leave the bitmap usable.
    EXPECT_EQ(bitmap.CheckedPixelPtr(255, 0), bitmap.PixelPtr(255, 0));
}

TEST(ScanBitmap, SetPixelKeepsFourthByteGetPixelMasksIt)
{
    TScanBitmap bitmap;
    bitmap.SetSize(8, 8);
    bitmap.SetPixel(3, 4, 0x12345678);
    EXPECT_EQ(bitmap.GetPixel(3, 4), 0x345678u);
    EXPECT_EQ(*bitmap.PixelPtr(3, 4), 0x12345678u);
    bitmap.SetPixel(8, 4, 0xFFFFFFFF); // off the bitmap: nothing
    EXPECT_EQ(*bitmap.PixelPtr(3, 4), 0x12345678u);
}

// TColor keeps red in its lowest byte, while a pixel word keeps blue there, so FillRect has to
// exchange them: 0x0080FF is stored as 0x00FF8000. GetPixel and SetPixel use the word's order and
// exchange nothing. The byte positions hold for little-endian machines.
TEST(ScanBitmap, RedAndBlueExchangedAgainstTColor)
{
    TScanBitmap bitmap;
    bitmap.SetSize(4, 1);
    auto* bytes = reinterpret_cast<uchar*>(bitmap.PixelPtr(0, 0));
    bytes[0] = 0;   // blue
    bytes[1] = 0;   // green
    bytes[2] = 255; // red
    bytes[3] = 0x5A;
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0xFF0000u);

    const TColor orange = 0x0080FF; // red 255, green 128, blue 0
    bitmap.FillRect(1, 0, 1, 0, orange);
    const auto* word = reinterpret_cast<const uchar*>(bitmap.PixelPtr(1, 0));
    EXPECT_EQ(word[0], 0);
    EXPECT_EQ(word[1], 128);
    EXPECT_EQ(word[2], 255);
    EXPECT_EQ(word[3], 0);
    // The stored fourth byte is 0, but an RGB32 image is read as opaque, so the colour compares
    // equal.
    EXPECT_EQ(QColor(bitmap.Image().pixel(1, 0)), QColor(255, 128, 0));
}

// Even an unchanged size must give new storage and forget the row addresses, since those point
// into the old picture.
TEST(ScanBitmap, SetSizeGivesNewPictureAndEmptiesCache)
{
    test::FetchCountingBitmap bitmap;
    bitmap.SetSize(16, 16);
    bitmap.PixelPtr(0, 5);
    const qint64 firstKey = bitmap.Image().cacheKey();

    bitmap.SetSize(16, 16);
    EXPECT_NE(bitmap.Image().cacheKey(), firstKey);
    bitmap.PixelPtr(0, 5);
    EXPECT_EQ(bitmap.fetches[5], 2) << "same size must still refetch the row";

    bitmap.SetSize(0, 0);
    EXPECT_EQ(bitmap.PixelPtr(0, 0), nullptr);
    EXPECT_TRUE(bitmap.Image().isNull());

    // The width is remembered although a bitmap without rows has no pixels.
    bitmap.SetSize(3, 0);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_EQ(bitmap.PixelPtr(0, 0), nullptr);
}

TEST(ScanBitmap, RowAddressesLieInTheNewStorage)
{
    TScanBitmap bitmap;
    bitmap.SetSize(256, 256);
    // Fills the cache for all 256 rows, so that an address surviving the resize would be found
    // below.
    for (std::int32_t y = 0; y < 256; ++y)
        bitmap.PixelPtr(0, y);
    bitmap.SetSize(256, 300);
    for (std::int32_t y = 0; y < 300; ++y) {
        ASSERT_TRUE(InsideImage(bitmap.Image(), bitmap.PixelPtr(0, y))) << y;
        ASSERT_TRUE(InsideImage(bitmap.Image(), bitmap.PixelPtr(255, y))) << y;
    }
    // Rows shrink from 1024 to 160 bytes. An old address for row 1 would be 1024 bytes in instead
    // of 160, which a mere inside-the-image check could miss, so exact addresses are compared.
    bitmap.SetSize(40, 10); // narrower rows over reused storage
    for (std::int32_t y = 0; y < 10; ++y)
        ASSERT_EQ(reinterpret_cast<uchar*>(bitmap.PixelPtr(39, y)),
                  bitmap.Image().scanLine(y) + 39 * 4);
}

// The size is checked before anything changes, so the earlier 5 by 6 bitmap survives both errors.
TEST(ScanBitmap, NegativeSizeRaisesRangeError)
{
    TScanBitmap bitmap;
    bitmap.SetSize(5, 6);
    EXPECT_THROW(bitmap.SetSize(-1, 6), ERangeError);
    EXPECT_THROW(bitmap.SetSize(5, -6), ERangeError);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 6);
}

// After a failed allocation the bitmap is empty, not half-sized, and a later SetSize works
// normally.
TEST(ScanBitmap, UnallocatableSizeRaisesOutOfMemory)
{
    TScanBitmap bitmap;
    EXPECT_THROW(bitmap.SetSize(kMax, kMax), EOutOfMemory);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    bitmap.SetSize(2, 2);
    bitmap.SetPixel(1, 1, 7);
    EXPECT_EQ(bitmap.GetPixel(1, 1), 7u);
}

// PixelPtr, SetPixel and GetPixel share one cache: four accesses to row 3 cost one fetch. Clearing
// the cache makes the next access fetch again.
TEST(ScanBitmap, EachRowFetchedOncePerCacheLifetime)
{
    test::FetchCountingBitmap bitmap;
    bitmap.SetSize(10, 10);
    bitmap.PixelPtr(2, 3);
    bitmap.PixelPtr(7, 3);
    bitmap.SetPixel(9, 3, 1);
    bitmap.GetPixel(0, 3);
    bitmap.PixelPtr(0, 4);
    bitmap.PixelPtr(20, 4); // off: no fetch, no cache change
    EXPECT_EQ(bitmap.fetches[3], 1);
    EXPECT_EQ(bitmap.fetches[4], 1);
    EXPECT_EQ(bitmap.Total(), 2);

    bitmap.ClearRowCache();
    bitmap.PixelPtr(2, 3);
    EXPECT_EQ(bitmap.fetches[3], 2);
}

// A QImage copy shares its storage until Qt detaches it, and writes through cached row addresses
// bypass that. SetSize must therefore move to new storage, or the two fills below would show in
// the kept copy.
TEST(ScanBitmap, OutsideCopyOfThePictureIsNotOverwritten)
{
    TScanBitmap bitmap;
    bitmap.SetSize(4, 4);
    bitmap.FillRect(0, 0, 3, 3, clLime);
    const QImage kept = bitmap.Image();
    bitmap.SetSize(4, 4);
    bitmap.FillRect(0, 0, 3, 3, clFuchsia);
    bitmap.Canvas().SetBrushColor(clBlack);
    bitmap.Canvas().FillRows(0, 1);
    EXPECT_EQ(kept.pixel(2, 2) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(kept.pixel(0, 0) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0u);
    EXPECT_EQ(bitmap.GetPixel(2, 2), 0xFF00FFu);
}

TEST(ScanCanvas, FillUsesBrushColour)
{
    TScanBitmap bitmap;
    bitmap.SetSize(6, 5);
    bitmap.FillRect(0, 0, 5, 4, clLime);
    // GetPixel reports this red as 0xFF0000, so the brush goes through the same exchange of red
    // and blue as FillRect.
    bitmap.Canvas().SetBrushColor(0x0000FF); // TColor red
    bitmap.Canvas().FillRows(1, 2);
    for (std::int32_t y = 0; y < 5; ++y)
        EXPECT_EQ(bitmap.GetPixel(5, y), (y == 1 || y == 2) ? 0xFF0000u : 0x00FF00u) << y;
    bitmap.Canvas().FillRect();
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0xFF0000u);
    EXPECT_EQ(bitmap.GetPixel(5, 4), 0xFF0000u);
}

// Rows 32768 and 65545 lie beyond what a signed 16-bit coordinate can hold, so a fill limited to
// that range would leave them untouched.
TEST(ScanCanvas, FillReachesTheLastRowOfATallStrip)
{
    TScanBitmap bitmap;
    bitmap.SetSize(4, 65546);
    bitmap.Canvas().SetBrushColor(clFuchsia);
    bitmap.Canvas().FillRect();
    EXPECT_EQ(bitmap.GetPixel(3, 65545), 0xFF00FFu);
    EXPECT_EQ(bitmap.GetPixel(0, 32768), 0xFF00FFu);
}

TEST(ScanCanvas, TextAfterSetSizeIsVisibleToGetPixel)
{
    TScanBitmap bitmap;
    bitmap.SetSize(60, 30);
    bitmap.FillRect(0, 0, 59, 29, clLime);
    // The addresses cached here belong to the old picture. Text is drawn into the new one, and
    // GetPixel must read it from there.
    bitmap.GetPixel(0, 0); // rows fetched before the resize
    bitmap.SetSize(60, 30);
    TScanCanvas& canvas = bitmap.Canvas();
    canvas.SetBrushColor(clBlack);
    canvas.FillRect();
    canvas.SetFontColor(0xFFFFFF);
    canvas.SetFontSize(12);
    canvas.TextOut(2, 2, QStringLiteral("WWW"));

    int lit = 0;
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 60; ++x)
            lit += bitmap.GetPixel(x, y) != 0;
    // A low bound, because the exact number of lit pixels depends on the font. The corner checked
    // next lies outside the text, which starts at 2,2.
    EXPECT_GT(lit, 10);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0u);
}

// Dots and commas leave most of their cells empty, so lime vanishing there proves that the brush
// fills the background. Width and height come from the font in use, which keeps the test
// independent of the installed fonts.
TEST(ScanCanvas, TextCellsFilledWithBrush)
{
    TScanBitmap bitmap;
    bitmap.SetSize(80, 20);
    bitmap.FillRect(0, 0, 79, 19, clLime);
    TScanCanvas& canvas = bitmap.Canvas();
    canvas.SetBrushColor(clBlack);
    canvas.SetFontColor(clGray);
    canvas.SetFontSize(6);
    const int h = canvas.TextHeight(QStringLiteral("Qqj10,"));
    canvas.TextOut(2, 2, QStringLiteral(".,"));
    const int w = QFontMetrics(canvas.Font()).horizontalAdvance(QStringLiteral(".,"));
    // The character cells are covered (no lime left in them); around them nothing is.
    for (std::int32_t y = 0; y < 20; ++y)
        for (std::int32_t x = 0; x < 80; ++x) {
            const bool inCell = x >= 2 && x < 2 + w && y >= 2 && y < 2 + h;
            ASSERT_EQ(bitmap.GetPixel(x, y) == 0x00FF00u, !inCell) << x << "," << y;
        }
}

// The sizes agree with points * 96 / 72: 6 gives 8, and 8 gives 10.67, rounded to 11. The text
// height depends on the font, not on the letters, so a lone x is as tall as a string with
// descenders.
TEST(ScanCanvas, SixPointFontIsEightPixels)
{
    TScanBitmap bitmap;
    bitmap.Canvas().SetFontSize(6);
    EXPECT_EQ(bitmap.Canvas().Font().pixelSize(), 8);
    EXPECT_EQ(bitmap.Canvas().Font().styleHint(), QFont::SansSerif);
    const int h = bitmap.Canvas().TextHeight(QStringLiteral("Qqj10,"));
    EXPECT_GE(h, 8);
    EXPECT_LE(h, 12);
    EXPECT_EQ(bitmap.Canvas().TextHeight(QStringLiteral("x")), h);
    bitmap.Canvas().SetFontSize(8);
    EXPECT_EQ(bitmap.Canvas().Font().pixelSize(), 11);
}

TEST(ScanBitmap, DrawToCopiesUnscaled)
{
    TScanBitmap bitmap;
    bitmap.SetSize(3, 2);
    bitmap.SetPixel(0, 0, 0x00112233);
    bitmap.SetPixel(2, 1, 0x00445566);
    bitmap.FillRect(1, 0, 1, 1, 0x0000FF);
    // With these two, all six pixels have been given a value, so the comparison does not rest on
    // what a new bitmap contains.
    bitmap.SetPixel(0, 1, 0);
    bitmap.SetPixel(2, 0, 0);

    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(0xFF777777);
    {
        QPainter p(&target);
        // Smoothing is turned on to show that the copy stays exact even so, and that the painter's
        // setting is left as it was.
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        bitmap.DrawTo(p, 4, 5);
        EXPECT_TRUE(p.testRenderHint(QPainter::SmoothPixmapTransform));
    }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 4 && x < 7 && y >= 5 && y < 7;
            const std::uint32_t expected = inside ? bitmap.GetPixel(x - 4, y - 5) : 0x777777u;
            ASSERT_EQ(target.pixel(x, y) & 0xFFFFFFu, expected) << x << "," << y;
        }
}

TEST(ScanBitmap, DrawRowsToCopiesOnlyTheBand)
{
    TScanBitmap bitmap;
    bitmap.SetSize(2, 6);
    // Each row gets its own nonzero colour, so a band shifted by one row cannot match.
    for (std::int32_t y = 0; y < 6; ++y)
        bitmap.FillRect(0, y, 1, y, TColor(0x10 * (y + 1)));
    QImage target(4, 10, QImage::Format_RGB32);
    target.fill(0xFF000000);
    {
        QPainter p(&target);
        // Copies three rows starting at row 2. The origin is 1,-1, so bitmap row 2 lands on target
        // row 1 and target column 0 stays untouched.
        bitmap.DrawRowsTo(p, 1, -1, 2, 3);
        bitmap.DrawRowsTo(p, 1, -1, 5, 100); // clipped to the last row
        bitmap.DrawRowsTo(p, 1, -1, -10, 5); // nothing
    }
    for (int y = 0; y < 10; ++y) {
        // Undoes the origin of -1: target row y shows bitmap row y + 1.
        const int row = y + 1;
        const bool copied = (row >= 2 && row <= 4) || row == 5;
        const std::uint32_t expected = copied ? bitmap.GetPixel(0, row) : 0u;
        EXPECT_EQ(target.pixel(1, y) & 0xFFFFFFu, expected) << y;
        EXPECT_EQ(target.pixel(0, y) & 0xFFFFFFu, 0u);
    }
}

} // namespace
} // namespace orvalis
