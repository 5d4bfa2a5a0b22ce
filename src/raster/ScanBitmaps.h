#pragma once

#include "Color.h"
#include "ScanCanvas.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace orvalis {

// Exchanges a and b.
void SwapInts(std::int32_t& a, std::int32_t& b);

// An off-screen Format_RGB32 raster (bytes in memory: blue, green, red, a fourth
// byte) with bounds-tested direct pixel access through a cache of row addresses.
class TScanBitmap {
public:
    TScanBitmap(); // Create: 0 x 0, row cache empty
    virtual ~TScanBitmap();
    TScanBitmap(const TScanBitmap&) = delete;
    TScanBitmap& operator=(const TScanBitmap&) = delete;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    TScanCanvas& Canvas() { return canvas_; }
    // The base raster, for the canvas and for copies; not for pixel writes. Null while
    // the width or height is 0. Replaced by every SetSize.
    QImage& Image() { return image_; }

    // Pixel word at (x, y) with the fourth byte cleared; 0 off the bitmap.
    virtual std::uint32_t GetPixel(std::int32_t x, std::int32_t y);
    // Stores value (all four bytes) at (x, y); nothing off the bitmap.
    virtual void SetPixel(std::int32_t x, std::int32_t y, std::uint32_t value);
    // Address of the pixel word at (x, y); nullptr off the bitmap.
    virtual std::uint32_t* PixelPtr(std::int32_t x, std::int32_t y);
    // As PixelPtr; off the bitmap raises Exception "Pixel (X,Y) is off the bitmap."
    virtual std::uint32_t* CheckedPixelPtr(std::int32_t x, std::int32_t y);
    virtual void ClearRowCache();
    // A new picture of the given size (its pixels undefined: storage is reused); the
    // row cache is emptied. A negative size raises ERangeError and changes nothing;
    // storage that cannot be had raises EOutOfMemory and leaves a 0 x 0 picture.
    virtual void SetSize(std::int32_t newWidth, std::int32_t newHeight);

    // Mixes color into the up to four pixels around (x, y). NaN or infinity raises
    // EInvalidOp before any write; a channel that rounds outside 0..255 raises
    // ERangeError with that pixel unwritten. Coordinates whose floor + 1 is not a
    // 32-bit integer lie off every bitmap: nothing is written.
    virtual void PlotAA(TColor color, double x, double y);
    // Corners in either order, both included, clipped to the bitmap.
    virtual void FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          TColor color);
    // A one-pixel frame in borderColor around an inside in fillColor, after clipping.
    virtual void Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           TColor fillColor, TColor borderColor);
    // Both endpoints included; raises EIntOverflow before drawing when a difference of
    // the coordinates does not fit (or, for a sloped line, is -2^31).
    virtual void Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      TColor color);
    // Copies the whole bitmap, unscaled, onto dest with its top-left corner at (x, y).
    virtual void DrawTo(QPainter& dest, std::int32_t x, std::int32_t y);
    // As DrawTo, but only rows firstRow .. firstRow + rowCount - 1 (clipped to the
    // bitmap), each landing where the whole copy would put it.
    void DrawRowsTo(QPainter& dest, std::int32_t x, std::int32_t y, std::int32_t firstRow,
                    std::int32_t rowCount);

protected:
    // The base raster's row lookup (ScanLine); called once per row per cache lifetime.
    virtual std::uint32_t* FetchRow(std::int32_t y);

private:
    struct Storage;

    std::shared_ptr<Storage> storage_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    QImage image_;
    TScanCanvas canvas_{*this};
    std::vector<std::uint32_t*> FRowCache;
};

} // namespace orvalis
