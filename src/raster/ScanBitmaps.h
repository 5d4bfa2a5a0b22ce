#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace orvalis {

// A colour as $00BBGGRR (red in the low byte). Pixel words are the other way round.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clGray = 0x808080;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clFuchsia = 0xFF00FF;

// Exchanges a and b.
void SwapInts(std::int32_t& a, std::int32_t& b);

class TScanBitmap;

// The bitmap's canvas: a QPainter opened on the image for one operation and ended
// before it returns, so that what it drew is in memory for direct pixel access.
// Canvas pixels carry $FF in the fourth byte, as Qt writes them.
class TScanCanvas {
public:
    explicit TScanCanvas(TScanBitmap& owner) : owner_(owner) {}

    TColor BrushColor() const { return brushColor_; }
    void SetBrushColor(TColor color) { brushColor_ = color; }
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color) { fontColor_ = color; }
    // Points at a fixed 96 pixels per inch (6 pt = 8 px), whatever the screen.
    int FontSize() const { return fontSize_; }
    void SetFontSize(int points);
    // The platform's default sans-serif family at FontSize().
    const QFont& Font();

    // Height in pixels of text in the current font.
    int TextHeight(const QString& text);
    // Fills the whole bitmap with the brush colour.
    void FillRect();
    // Fills rows firstRow .. firstRow + rowCount - 1 (clipped to the bitmap) with the brush.
    void FillRows(std::int32_t firstRow, std::int32_t rowCount);
    // Text with its top-left at (x, y) in the font colour; its character cells filled
    // with the brush.
    void TextOut(int x, int y, const QString& text);
    // As TextOut, but onto dest at (x, y) of its logical pixels and at dest's own
    // resolution: on a device of two pixels per logical pixel the glyphs are drawn
    // with all four. dest's state is left as it was.
    void TextOutTo(QPainter& dest, int x, int y, const QString& text);

private:
    // A text laid out once in the current font, with its advance width in pixels.
    struct LaidOutText {
        QStaticText text;
        int width = 0;
    };
    const LaidOutText& LayOut(const QString& text);

    TScanBitmap& owner_;
    TColor brushColor_ = 0xFFFFFF;
    TColor fontColor_ = clBlack;
    int fontSize_ = 8;
    QFont font_;
    bool fontReady_ = false;
    // Strip labels repeat on every paint; shaping them anew would cost more than the fill.
    QHash<QString, LaidOutText> layouts_;
};

// An off-screen Format_RGB32 raster (bytes in memory: blue, green, red, a fourth
// byte) with bounds-tested direct pixel access through a cache of row addresses.
class TScanBitmap {
public:
    TScanBitmap();  // Create: 0 x 0, row cache empty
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
    friend class TScanCanvas;
    struct Storage;

    // Runs a canvas operation on the image; the row cache is dropped if the image
    // moved its pixels (it detaches when a copy of it is held elsewhere).
    template <class Paint>
    void PaintOnCanvas(Paint&& paint);

    std::shared_ptr<Storage> storage_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    QImage image_;
    TScanCanvas canvas_{*this};
    std::vector<std::uint32_t*> FRowCache;
};

} // namespace orvalis
