#include "ScanBitmaps.h"

#include "Errors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <string>

namespace orvalis {

namespace {

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();
// QImage refuses wider rows than this for 32-bit pixels.
constexpr std::int32_t kMaxImageWidth = (kMaxInt - 31) / 32;

// Red and blue change places between a TColor and a pixel word; the fourth byte is 0.
std::uint32_t ColorWord(TColor color)
{
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// Orders a pair of corner coordinates and clips it to 0 .. limit - 1; false when
// nothing of it is left.
bool OrderAndClip(std::int32_t& lo, std::int32_t& hi, std::int32_t limit)
{
    if (lo > hi)
        SwapInts(lo, hi);
    if (lo < 0)
        lo = 0;
    if (hi >= limit)
        hi = limit - 1;
    return lo <= hi;
}

// Rounds to nearest, ties to even, in the default rounding mode. rint rather than
// nearbyint: the result is the same, and rint compiles to one x87 instruction where
// nearbyint saves and restores the whole floating-point environment on every call.
long double RoundEven(long double value)
{
    return std::rint(value);
}

} // namespace

void SwapInts(std::int32_t& a, std::int32_t& b)
{
    const std::int32_t t = a;
    a = b;
    b = t;
}

// Pixel words of one or more pictures; the QImages wrapping it keep it alive.
struct TScanBitmap::Storage {
    std::unique_ptr<std::uint32_t[]> words;
    std::size_t capacity = 0; // in words
};

namespace {

void ReleaseStorageRef(void* info)
{
    delete static_cast<std::shared_ptr<void>*>(info);
}

} // namespace

TScanBitmap::TScanBitmap() = default;

TScanBitmap::~TScanBitmap() = default;

std::uint32_t TScanBitmap::GetPixel(std::int32_t x, std::int32_t y)
{
    const std::uint32_t* p = PixelPtr(x, y);
    return p ? (*p & 0xFFFFFFu) : 0;
}

void TScanBitmap::SetPixel(std::int32_t x, std::int32_t y, std::uint32_t value)
{
    if (std::uint32_t* p = PixelPtr(x, y))
        *p = value;
}

std::uint32_t* TScanBitmap::PixelPtr(std::int32_t x, std::int32_t y)
{
    if (x < 0 || x >= Width() || y < 0 || y >= Height())
        return nullptr;
    if (FRowCache.size() != static_cast<std::size_t>(Height()))
        FRowCache.assign(static_cast<std::size_t>(Height()), nullptr);
    std::uint32_t*& row = FRowCache[static_cast<std::size_t>(y)];
    if (!row)
        row = FetchRow(y);
    return row + x;
}

std::uint32_t* TScanBitmap::CheckedPixelPtr(std::int32_t x, std::int32_t y)
{
    if (std::uint32_t* p = PixelPtr(x, y))
        return p;
    std::string message = "Pixel (";
    message += std::to_string(x);
    message += ',';
    message += std::to_string(y);
    message += ") is off the bitmap.";
    throw Exception(message);
}

void TScanBitmap::ClearRowCache()
{
    // The capacity is kept: a strip per channel would otherwise reallocate it each time.
    FRowCache.clear();
}

void TScanBitmap::SetSize(std::int32_t newWidth, std::int32_t newHeight)
{
    if (newWidth < 0 || newHeight < 0)
        throw ERangeError();
    ClearRowCache();
    height_ = 0;
    image_ = QImage();
    width_ = newWidth;
    if (newWidth == 0 || newHeight == 0) {
        height_ = newHeight;
        return;
    }
    const auto words = static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight);
    if (newWidth > kMaxImageWidth || words > std::numeric_limits<std::size_t>::max() / 8) {
        width_ = 0;
        throw EOutOfMemory();
    }
    // Reused only when no outside copy of an earlier picture still shows it, and not
    // kept far larger than needed once beyond the size of the tallest strip.
    constexpr std::size_t kKeptWords = std::size_t(256) * 65536;
    const bool oversized = storage_ && storage_->capacity > std::max(4 * words, kKeptWords);
    if (!storage_ || storage_.use_count() > 1 || storage_->capacity < words || oversized) {
        storage_.reset();
        auto fresh = std::make_shared<Storage>();
        fresh->words.reset(new (std::nothrow) std::uint32_t[words]);
        if (!fresh->words) {
            width_ = 0;
            throw EOutOfMemory();
        }
        fresh->capacity = words;
        storage_ = std::move(fresh);
    }
    auto* ref = new std::shared_ptr<void>(storage_);
    image_ = QImage(reinterpret_cast<uchar*>(storage_->words.get()), newWidth, newHeight,
                    qsizetype(newWidth) * 4, QImage::Format_RGB32, ReleaseStorageRef, ref);
    if (image_.isNull()) {
        // QImage keeps the clean-up only once it has accepted the buffer.
        delete ref;
        width_ = 0;
        throw EOutOfMemory();
    }
    height_ = newHeight;
}

void TScanBitmap::PlotAA(TColor color, double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        throw EInvalidOp();
    const double floorX = std::floor(x);
    const double floorY = std::floor(y);
    // Such a point and its neighbours lie off every bitmap.
    if (floorX < kMinInt || floorX > kMaxInt - 1 || floorY < kMinInt || floorY > kMaxInt - 1)
        return;
    const auto x0 = static_cast<std::int32_t>(floorX);
    const auto y0 = static_cast<std::int32_t>(floorY);
    const double fx = x - x0;
    const double fy = y - y0;
    if (fx == 0 && fy == 0) {
        // Whole coordinates: only (x0, y0) is treated, and its sums are exact (old value
        // times 0 plus colour byte times 1), so it takes the colour bytes as they are.
        if (std::uint32_t* p = PixelPtr(x0, y0))
            *p = (*p & 0xFF000000u) | ColorWord(color);
        return;
    }
    const double ix = 1 - fx;
    const double iy = 1 - fy;

    struct Corner {
        std::int32_t x, y;
        bool treated;
        double colorA, colorB; // colour weight = colorA * colorB
        double oldA, oldB;     // weight of the old value: the opposite pixel's colour weight
    };
    const Corner corners[4] = {
        {x0, y0, iy != 0 && ix != 0, ix, iy, fx, fy},
        {x0 + 1, y0, iy != 0 && fx != 0, fx, iy, ix, fy},
        {x0, y0 + 1, fy != 0 && ix != 0, ix, fy, fx, iy},
        {x0 + 1, y0 + 1, fy != 0 && fx != 0, fx, fy, ix, iy},
    };
    const long double colorBytes[3] = {static_cast<long double>(color & 0xFF),
                                       static_cast<long double>((color >> 8) & 0xFF),
                                       static_cast<long double>((color >> 16) & 0xFF)};
    for (const Corner& c : corners) {
        if (!c.treated)
            continue;
        std::uint32_t* p = PixelPtr(c.x, c.y);
        if (!p)
            continue;
        std::uint32_t word = *p;
        // Red (pixel byte 2), green (1), blue (0): TColor bytes 0, 1, 2.
        for (int channel = 0; channel < 3; ++channel) {
            const int shift = 16 - 8 * channel;
            const auto old = static_cast<long double>((word >> shift) & 0xFF);
            // A whole number, exact as a double; the SSE conversion spares the x87
            // control-word switch that a direct cast would make.
            const auto mixed = static_cast<double>(
                RoundEven(old * c.oldA * c.oldB + colorBytes[channel] * c.colorA * c.colorB));
            if (!(mixed >= 0 && mixed <= 255))
                throw ERangeError();
            word = (word & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(mixed) << shift);
        }
        *p = word;
    }
}

void TScanBitmap::FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           TColor color)
{
    if (!OrderAndClip(x1, x2, Width()) || !OrderAndClip(y1, y2, Height()))
        return;
    const std::uint32_t word = ColorWord(color);
    const std::size_t run = static_cast<std::size_t>(x2 - x1) + 1;
    for (std::int32_t y = y1; y <= y2; ++y)
        std::fill_n(PixelPtr(x1, y), run, word);
}

void TScanBitmap::Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                            TColor fillColor, TColor borderColor)
{
    if (!OrderAndClip(x1, x2, Width()) || !OrderAndClip(y1, y2, Height()))
        return;
    const std::uint32_t border = ColorWord(borderColor);
    const std::uint32_t fill = ColorWord(fillColor);
    const std::size_t run = static_cast<std::size_t>(x2 - x1) + 1;
    std::fill_n(PixelPtr(x1, y1), run, border);
    for (std::int32_t y = y1 + 1; y < y2; ++y) {
        std::uint32_t* row = PixelPtr(x1, y);
        row[0] = border;
        if (run > 2)
            std::fill_n(row + 1, run - 2, fill);
        row[run - 1] = border;
    }
    if (y2 != y1)
        std::fill_n(PixelPtr(x1, y2), run, border);
}

void TScanBitmap::Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       TColor color)
{
    std::int32_t dx, dy;
    if (__builtin_sub_overflow(x2, x1, &dx) || __builtin_sub_overflow(y2, y1, &dy))
        throw EIntOverflow();
    const std::uint32_t word = ColorWord(color);

    if (dx == 0) {
        if (x1 < 0 || x1 >= Width() || !OrderAndClip(y1, y2, Height()))
            return;
        for (std::int32_t y = y1; y <= y2; ++y)
            *PixelPtr(x1, y) = word;
        return;
    }
    if (dy == 0) {
        if (y1 < 0 || y1 >= Height() || !OrderAndClip(x1, x2, Width()))
            return;
        std::fill_n(PixelPtr(x1, y1), static_cast<std::size_t>(x2 - x1) + 1, word);
        return;
    }
    if (dx == kMinInt || dy == kMinInt)
        throw EIntOverflow();
    // Without pixels nothing can be drawn: a bitmap 2^31 - 1 wide and 0 high would
    // otherwise walk every column.
    if (Width() <= 0 || Height() <= 0)
        return;

    const bool xMajor = std::abs(dx) > std::abs(dy);
    std::int32_t& major = xMajor ? dx : dy;
    if (major < 0) {
        SwapInts(x1, x2);
        SwapInts(y1, y2);
        dx = -dx;
        dy = -dy;
    }
    // The quotient is formed in extended precision and stored as a double.
    const double slope = xMajor ? double(static_cast<long double>(dy) / dx)
                                : double(static_cast<long double>(dx) / dy);
    // Points whose major coordinate is off the bitmap are skipped without a visit: the
    // pixels set are the same, and a line 2^31 long does not walk its whole length.
    const std::int64_t start = xMajor ? x1 : y1;
    const std::int64_t limit = xMajor ? Width() : Height();
    const std::int64_t first = std::max<std::int64_t>(0, -start);
    const std::int64_t last = std::min<std::int64_t>(major, limit - 1 - start);
    for (std::int64_t i = first; i <= last; ++i) {
        const auto step = static_cast<std::int64_t>(RoundEven(static_cast<long double>(i) * slope));
        const std::int64_t px = xMajor ? x1 + i : x1 + step;
        const std::int64_t py = xMajor ? y1 + step : y1 + i;
        if (px < kMinInt || px > kMaxInt || py < kMinInt || py > kMaxInt)
            continue;
        if (std::uint32_t* p =
                PixelPtr(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py)))
            *p = word;
    }
}

void TScanBitmap::DrawTo(QPainter& dest, std::int32_t x, std::int32_t y)
{
    DrawRowsTo(dest, x, y, 0, Height());
}

void TScanBitmap::DrawRowsTo(QPainter& dest, std::int32_t x, std::int32_t y, std::int32_t firstRow,
                             std::int32_t rowCount)
{
    const std::int64_t top = std::max<std::int64_t>(firstRow, 0);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(firstRow) + rowCount, Height());
    if (image_.isNull() || top >= bottom)
        return;
    const std::int64_t destY = std::int64_t(y) + top;
    if (destY < kMinInt || destY > kMaxInt)
        return;
    const bool smooth = dest.testRenderHint(QPainter::SmoothPixmapTransform);
    dest.setRenderHint(QPainter::SmoothPixmapTransform, false);
    dest.drawImage(QPoint(x, int(destY)), image_, QRect(0, int(top), Width(), int(bottom - top)));
    dest.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

std::uint32_t* TScanBitmap::FetchRow(std::int32_t y)
{
    return reinterpret_cast<std::uint32_t*>(image_.scanLine(y));
}

} // namespace orvalis
