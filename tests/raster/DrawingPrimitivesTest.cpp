/*
 * Checks the drawing primitives of the scan bitmap pixel by pixel: the blended point, filled
 * rectangle, framed rectangle and line. Each case paints a fresh bitmap with a known word, draws
 * once and reads the raw words back, so stray writes and changes to the fourth byte show as well
 * as wrong colours. Points are compared through a map of changed pixels, the other shapes through
 * character pictures. Further cases use coordinates at the limits of 32 bits, where a call must
 * either draw the right pixels or raise before it has written anything.
 */
#include "Errors.h"
#include "FetchCountingBitmap.h"
#include "ScanBitmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace orvalis {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A background whose fourth byte shows whether a primitive rewrote it.
constexpr std::uint32_t kBackground = 0xAB102030;

// SetPixel stores the whole word, so the fourth byte of the background is set too.
void Paint(TScanBitmap& bitmap, std::int32_t w, std::int32_t h, std::uint32_t word)
{
    bitmap.SetSize(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            bitmap.SetPixel(x, y, word);
}

std::uint32_t Word(TScanBitmap& bitmap, std::int32_t x, std::int32_t y)
{
    // GetPixel would mask off the fourth byte, which these tests need to see. The checked pointer
    // also raises on a wrong coordinate instead of returning null.
    return *bitmap.CheckedPixelPtr(x, y);
}

// --- PlotAA ---------------------------------------------------------------

struct PlotCase {
    const char* name;
    std::uint32_t background;
    TColor color;
    double x, y;
    // Keyed by x, then y, with the full expected word as the value.
    std::map<std::pair<int, int>, std::uint32_t> changed; // every other pixel keeps background
};

// A pixel covered by wx across and wy down gets colour * wx * wy + old * (1 - wx) * (1 - wy). The
// two weights need not add up to 1: on a whole row or column the old value drops out entirely, so
// at x = 3.5, y = 4 pure red leaves 128 in red and 0 in green and blue. Halves round to the even
// number, which is why 12.5 gives 12 but 37.5 gives 38.
TEST(PlotAA, WeightsRoundingAndClipping)
{
    // In the case at -0.25, -0.75 the one pixel left has wx = 0.75 and wy = 0.25. White adds 255 *
    // 0.1875 = 47.8125 and the old 100 adds 100 * 0.25 * 0.75 = 18.75. The sum 66.5625 rounds to
    // 67, or 0x43.
    static const PlotCase cases[] = {
        {"whole coordinates: colour bytes swapped in, fourth byte kept",
         kBackground,
         0x00C0B0A0,
         3.0,
         4.0,
         {{{3, 4}, 0xABA0B0C0}}},
        {"3.5: red 127.5 rounds to 128, old value has weight 0",
         kBackground,
         0x0000FF,
         3.5,
         4.0,
         {{{3, 4}, 0xAB800000}, {{4, 4}, 0xAB800000}}},
        {"white at 3.5, 4.5 on black: 63.75 rounds to 64",
         0x11000000,
         0xFFFFFF,
         3.5,
         4.5,
         {{{3, 4}, 0x11404040}, {{4, 4}, 0x11404040}, {{3, 5}, 0x11404040}, {{4, 5}, 0x11404040}}},
        {"black at 3.25, 4.5 on 100: 12.5 to 12 and 37.5 to 38",
         0xAB646464,
         0x000000,
         3.25,
         4.5,
         {{{3, 4}, 0xAB0C0C0C}, {{4, 4}, 0xAB262626}, {{3, 5}, 0xAB0C0C0C}, {{4, 5}, 0xAB262626}}},
        {"fraction in y only",
         0x00000000,
         0xFFFFFF,
         3.0,
         4.25,
         {{{3, 4}, 0x00BFBFBF}, {{3, 5}, 0x00404040}}},
        {"left neighbour off the bitmap: 100.5 to 100, 1.5 to 2",
         kBackground,
         0x6403C9,
         -0.5,
         0.0,
         {{{0, 0}, 0xAB640232}}},
        {"right neighbour off the bitmap",
         kBackground,
         0x6403C9,
         255.5,
         10.0,
         {{{255, 10}, 0xAB640232}}},
        {"only the lower-right neighbour on the bitmap: old weight ix*iy",
         0xAB646464,
         0xFFFFFF,
         -0.25,
         -0.75,
         {{{0, 0}, 0xAB434343}}},
        {"whole point off the bitmap", kBackground, 0xFFFFFF, -1.0, 3.0, {}},
        {"bottom row neighbours off", kBackground, 0x0000FF, 7.0, 15.5, {{{7, 15}, 0xAB800000}}},
    };
    for (const PlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScanBitmap bitmap;
        Paint(bitmap, 256, 16, c.background);
        bitmap.PlotAA(c.color, c.x, c.y);
        // The whole bitmap is read, so a neighbour wrapped to the other side or to the next row is
        // caught.
        for (std::int32_t y = 0; y < 16; ++y)
            for (std::int32_t x = 0; x < 256; ++x) {
                const auto it = c.changed.find({x, y});
                const std::uint32_t expected = it == c.changed.end() ? c.background : it->second;
                ASSERT_EQ(Word(bitmap, x, y), expected) << "pixel " << x << "," << y;
            }
    }
}

// With no fraction in y, row 5 would have weight 0. It must not even be looked up, which the
// pixels alone could not show.
TEST(PlotAA, WholeCoordinatesTouchNoNeighbourRow)
{
    test::FetchCountingBitmap bitmap;
    bitmap.SetSize(8, 8);
    bitmap.PlotAA(clLime, 3.0, 4.0);
    // One entry means that a single row was fetched; the next check says it was row 4, once.
    EXPECT_EQ(bitmap.fetches.size(), 1u);
    EXPECT_EQ(bitmap.fetches[4], 1);
}

// One bad coordinate is enough to raise, even when the other is on the bitmap. The check must come
// before the first blend, because the pixels are compared after the exception.
TEST(PlotAA, NonFiniteRaisesBeforeAnyWrite)
{
    struct Case {
        const char* name;
        double x, y;
    };
    static const Case cases[] = {
        {"NaN x", kNaN, 3.0},   {"NaN y", 3.0, kNaN},     {"+inf x", kInf, 3.0},
        {"-inf y", 2.5, -kInf}, {"both NaN", kNaN, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScanBitmap bitmap;
        Paint(bitmap, 8, 8, kBackground);
        try {
            bitmap.PlotAA(0xFFFFFF, c.x, c.y);
            // Records the failure and carries on, so the bitmap is still examined when nothing was
            // thrown.
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidOp& e) {
            EXPECT_STREQ(e.what(), "Invalid floating point operation");
        }
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(Word(bitmap, x, y), kBackground);
    }
}

// Finite values are never an error, however large. The right or lower neighbour is floor + 1, so
// the largest floor for which it still fits 32 bits is 2147483646, giving 2147483647. A floor of
// 2147483647 has no such neighbour and must be dropped without computing it.
TEST(PlotAA, FiniteCoordinatesBeyondIntegersWriteNothing)
{
    struct Case {
        const char* name;
        double x, y;
    };
    static const Case cases[] = {
        {"floor is the largest integer", 2147483647.0, 0.0},
        {"floor below the smallest integer", -2147483649.0, 0.0},
        {"huge x", 1e300, 0.0},
        {"huge negative y", 0.0, -1e300},
        {"largest allowed floor", 2147483646.5, 2147483646.5},
        {"smallest allowed floor", -2147483648.0, -2147483647.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScanBitmap bitmap;
        Paint(bitmap, 8, 8, kBackground);
        EXPECT_NO_THROW(bitmap.PlotAA(0xFFFFFF, c.x, c.y));
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(Word(bitmap, x, y), kBackground);
    }
}

// --- FillRect, Rectangle, Line: pictures -----------------------------------

constexpr TColor kColor = 0x0080FF; // word 0x00FF8000
// These words have a fourth byte of 0, so the fills are expected to overwrite that byte, unlike
// PlotAA, which keeps it.
constexpr TColor kFill = clFuchsia; // word 0x00FF00FF
constexpr TColor kBorder = clLime;  // word 0x0000FF00

struct ArtCase {
    const char* name;
    std::int32_t w, h;
    std::function<void(TScanBitmap&)> draw;
    std::vector<std::string> art; // '.' background, '#' kColor, 'f' kFill, 'b' kBorder
};

// Matches whole words. A pixel with the right colour but the background's 0xAB left in its fourth
// byte becomes '?' and fails the picture.
char Legend(std::uint32_t word)
{
    switch (word) {
    case kBackground: return '.';
    case 0x00FF8000: return '#';
    case 0x00FF00FF: return 'f';
    case 0x0000FF00: return 'b';
    default: return '?';
    }
}

// Builds the whole picture before comparing, so a failure prints the complete drawing next to the
// expected one. The strings in art run from the top row down and must have the size given by w and
// h.
void CheckArt(const ArtCase& c)
{
    SCOPED_TRACE(c.name);
    TScanBitmap bitmap;
    Paint(bitmap, c.w, c.h, kBackground);
    c.draw(bitmap);
    std::vector<std::string> got;
    for (std::int32_t y = 0; y < c.h; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < c.w; ++x)
            row += Legend(Word(bitmap, x, y));
        got.push_back(row);
    }
    EXPECT_EQ(got, c.art);
}

// Both corners belong to the rectangle: 2,1 to 5,3 is four wide and three high. Corners may come
// in either order, and parts off the bitmap are cut away.
TEST(FillRect, Pictures)
{
    // The extreme corners span 2^32 columns, a width that 32 bits cannot hold, so the range has to
    // be clipped before any width is taken from it. Its rows end at 0, hence one filled row.
    static const ArtCase cases[] = {
        {"ordered corners",
         8,
         5,
         [](TScanBitmap& b) { b.FillRect(2, 1, 5, 3, kColor); },
         {"........", "..####..", "..####..", "..####..", "........"}},
        {"swapped corners",
         8,
         5,
         [](TScanBitmap& b) { b.FillRect(5, 3, 2, 1, kColor); },
         {"........", "..####..", "..####..", "..####..", "........"}},
        {"covers the bitmap",
         8,
         5,
         [](TScanBitmap& b) { b.FillRect(-5, -5, 300, 300, kColor); },
         {"########", "########", "########", "########", "########"}},
        {"right of the bitmap",
         8,
         5,
         [](TScanBitmap& b) { b.FillRect(300, 0, 400, 10, kColor); },
         {"........", "........", "........", "........", "........"}},
        {"partly off the top right",
         8,
         5,
         [](TScanBitmap& b) { b.FillRect(6, -2, 20, 1, kColor); },
         {"......##", "......##", "........", "........", "........"}},
        {"single pixel",
         8,
         5,
         [](TScanBitmap& b) { b.FillRect(0, 4, 0, 4, kColor); },
         {"........", "........", "........", "........", "#......."}},
        {"extreme corners",
         8,
         5,
         [](TScanBitmap& b) { b.FillRect(kMax, kMin, kMin, 0, kColor); },
         {"########", "........", "........", "........", "........"}},
    };
    for (const ArtCase& c : cases)
        CheckArt(c);
}

// The frame is one pixel wide and lies inside the inclusive corners, so a rectangle at most two
// pixels wide or high has no room for the fill colour.
TEST(Rectangle, Pictures)
{
    // A rectangle from -10,-10 to 10,10 gets its frame on row 0 and column 0: corners are first
    // moved to the bitmap's edge and then framed. One lying wholly outside must be recognised
    // before that step, or it would leave a frame at the edge.
    static const ArtCase cases[] = {
        {"one pixel",
         4,
         3,
         [](TScanBitmap& b) { b.Rectangle(0, 0, 0, 0, kFill, kBorder); },
         {"b...", "....", "...."}},
        {"one column",
         4,
         8,
         [](TScanBitmap& b) { b.Rectangle(2, 2, 2, 6, kFill, kBorder); },
         {"....", "....", "..b.", "..b.", "..b.", "..b.", "..b.", "...."}},
        {"two columns: no inside",
         4,
         7,
         [](TScanBitmap& b) { b.Rectangle(1, 1, 2, 5, kFill, kBorder); },
         {"....", ".bb.", ".bb.", ".bb.", ".bb.", ".bb.", "...."}},
        {"one row",
         8,
         3,
         [](TScanBitmap& b) { b.Rectangle(1, 1, 6, 1, kFill, kBorder); },
         {"........", ".bbbbbb.", "........"}},
        {"swapped corners",
         8,
         6,
         [](TScanBitmap& b) { b.Rectangle(5, 4, 1, 1, kFill, kBorder); },
         {"........", ".bbbbb..", ".bfffb..", ".bfffb..", ".bbbbb..", "........"}},
        {"frame runs along the clipped edge",
         12,
         12,
         [](TScanBitmap& b) { b.Rectangle(-10, -10, 10, 10, kFill, kBorder); },
         {"bbbbbbbbbbb.", "bfffffffffb.", "bfffffffffb.", "bfffffffffb.", "bfffffffffb.",
          "bfffffffffb.", "bfffffffffb.", "bfffffffffb.", "bfffffffffb.", "bfffffffffb.",
          "bbbbbbbbbbb.", "............"}},
        {"wholly off",
         4,
         3,
         [](TScanBitmap& b) { b.Rectangle(-5, -5, -1, -1, kFill, kBorder); },
         {"....", "....", "...."}},
    };
    for (const ArtCase& c : cases)
        CheckArt(c);
}

// Steps along the longer axis and rounds the other coordinate, with halves going to the even
// number. From 0,0 to 6,3 the exact y at x = 1, 3, 5 is 0.5, 1.5, 2.5, which gives rows 0, 2, 2.
// The coordinate itself is rounded, not the distance from the start, so both directions give the
// same pixels.
TEST(Line, Pictures)
{
    // Clipping must not shift the slope. From -3,-1 to 3,1 the exact y at x = 0, 1, 2, 3 is 0,
    // 1/3, 2/3, 1, so the visible pixels lie on rows 0, 0, 1, 1, as they would on a larger bitmap.
    // A difference of -2^31 still fits 32 bits, so horizontal and vertical lines accept it.
    static const ArtCase cases[] = {
        {"0.5 and 2.5 round down, 1.5 up",
         8,
         4,
         [](TScanBitmap& b) { b.Line(0, 0, 6, 3, kColor); },
         {"##......", "..#.....", "...###..", "......#."}},
        {"same pixels from the other end",
         8,
         4,
         [](TScanBitmap& b) { b.Line(6, 3, 0, 0, kColor); },
         {"##......", "..#.....", "...###..", "......#."}},
        {"diagonal is y-major",
         5,
         4,
         [](TScanBitmap& b) { b.Line(0, 0, 3, 3, kColor); },
         {"#....", ".#...", "..#..", "...#."}},
        {"steep",
         5,
         6,
         [](TScanBitmap& b) { b.Line(1, 0, 3, 5, kColor); },
         {".#...", ".#...", "..#..", "..#..", "...#.", "...#."}},
        {"y-major tie rounds to even",
         3,
         3,
         [](TScanBitmap& b) { b.Line(0, 0, 1, 2, kColor); },
         {"#..", "#..", ".#."}},
        {"vertical clipped at the top",
         7,
         6,
         [](TScanBitmap& b) { b.Line(5, -3, 5, 3, kColor); },
         {".....#.", ".....#.", ".....#.", ".....#.", ".......", "......."}},
        {"single point",
         7,
         6,
         [](TScanBitmap& b) { b.Line(5, 5, 5, 5, kColor); },
         {".......", ".......", ".......", ".......", ".......", ".....#."}},
        {"sloped, partly off",
         6,
         3,
         [](TScanBitmap& b) { b.Line(-3, -1, 3, 1, kColor); },
         {"##....", "..##..", "......"}},
        {"horizontal clipped on both sides",
         4,
         2,
         [](TScanBitmap& b) { b.Line(-2, 1, 30, 1, kColor); },
         {"....", "####"}},
        {"horizontal below the bitmap",
         4,
         2,
         [](TScanBitmap& b) { b.Line(0, 9, 3, 9, kColor); },
         {"....", "...."}},
        {"vertical right of the bitmap",
         4,
         2,
         [](TScanBitmap& b) { b.Line(4, 0, 4, 1, kColor); },
         {"....", "...."}},
        {"horizontal with difference -2^31 is no overflow",
         4,
         2,
         [](TScanBitmap& b) { b.Line(kMax, 0, -1, 0, kColor); },
         {"####", "...."}},
        {"vertical with difference -2^31 is no overflow",
         2,
         3,
         [](TScanBitmap& b) { b.Line(1, kMax, 1, -1, kColor); },
         {".#", ".#", ".#"}},
        {"2^31 - 1 long, x-major, only its end on the bitmap",
         4,
         3,
         [](TScanBitmap& b) { b.Line(-kMax, 0, 0, 1, kColor); },
         {"....", "#...", "...."}},
        {"2^31 - 1 long, y-major, only its end on the bitmap",
         4,
         3,
         [](TScanBitmap& b) { b.Line(1, -kMax, 0, 0, kColor); },
         {"#...", "....", "...."}},
    };
    for (const ArtCase& c : cases)
        CheckArt(c);
}

// A difference that does not fit 32 bits raises for lines of any direction: from -1 to 2147483647
// it is 2^31. On a sloped line -2^31 raises too, although it fits, because its magnitude does not.
TEST(Line, OverflowRaisesBeforeDrawing)
{
    struct Case {
        const char* name;
        std::int32_t x1, y1, x2, y2;
    };
    static const Case cases[] = {
        {"dx beyond 2^31 - 1 on a horizontal line", kMin, 0, 1, 0},
        {"dx beyond 2^31 - 1", -1, 0, kMax, 3},
        {"dy below -2^31 on a vertical line", 0, 5, 0, kMin},
        {"sloped with dy = -2^31", 0, 0, 1, kMin},
        {"sloped with dy = -2^31 from a far end", 0, kMax, 1, -1},
        {"sloped with dx = -2^31", kMax, 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScanBitmap bitmap;
        Paint(bitmap, 4, 4, kBackground);
        try {
            bitmap.Line(c.x1, c.y1, c.x2, c.y2, kColor);
            ADD_FAILURE() << "no exception";
        } catch (const EIntOverflow& e) {
            EXPECT_STREQ(e.what(), "Integer overflow");
        }
        // The exception must come before the first pixel, even for lines that start on the bitmap.
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 4; ++x)
                ASSERT_EQ(Word(bitmap, x, y), kBackground);
    }
}

// A line 2^31 - 1 long across a bitmap without pixels returns at once instead of
// visiting every column it crosses.
TEST(Line, BitmapWithoutPixelsIsLeftAtOnce)
{
    struct Case {
        const char* name;
        std::int32_t width, height;
    };
    static const Case cases[] = {{"widest, no rows", kMax, 0}, {"tallest, no columns", 0, kMax}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScanBitmap bitmap;
        // One side is 0, so there are no pixels to allocate and the huge other side is accepted.
        bitmap.SetSize(c.width, c.height);
        // The three calls cover a line longer in x, one longer in y, and a diagonal drawn from its
        // far end.
        bitmap.Line(0, 0, kMax, 1, kColor);
        bitmap.Line(0, 0, 1, kMax, kColor);
        bitmap.Line(kMax, kMax, 0, 0, kColor);
        EXPECT_EQ(bitmap.Width(), c.width);
        EXPECT_EQ(bitmap.Height(), c.height);
    }
}

// The smallest integer has no positive counterpart, so it would expose an exchange done by signed
// subtraction.
TEST(SwapInts, Exchanges)
{
    std::int32_t a = 3, b = kMin;
    SwapInts(a, b);
    EXPECT_EQ(a, kMin);
    EXPECT_EQ(b, 3);
}

} // namespace
} // namespace orvalis
