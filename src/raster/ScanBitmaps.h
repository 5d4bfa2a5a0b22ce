#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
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
class TScanCanvas {
public:
    explicit TScanCanvas(TScanBitmap& owner) : owner_(owner) {}

    TColor BrushColor() const { return brushColor_; }
    void SetBrushColor(TColor color) { brushColor_ = color; }
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color) { fontColor_ = color; }
    // Points at 96 pixels per inch, the DPI the layout is designed for.
    int FontSize() const { return fontSize_; }
    void SetFontSize(int points);
    const QFont& Font() const { return font_; }

    // Height in pixels of text in the current font.
    int TextHeight(const QString& text) const;
    // Fills the whole bitmap with the brush colour.
    void FillRect();
    // Text at (x, y) in the font colour; its character cells filled with the brush.
    void TextOut(int x, int y, const QString& text);

private:
    TScanBitmap& owner_;
    TColor brushColor_ = 0xFFFFFF;
    TColor fontColor_ = clBlack;
    int fontSize_ = 8;
    QFont font_;
};

// An off-screen Format_RGB32 raster (bytes in memory: blue, green, red, a fourth
// byte) with bounds-tested direct pixel access through a cache of row addresses.
class TScanBitmap {
public:
    TScanBitmap();  // Create: 0 x 0, row cache empty
    virtual ~TScanBitmap();
    TScanBitmap(const TScanBitmap&) = delete;
    TScanBitmap& operator=(const TScanBitmap&) = delete;

    std::int32_t Width() const;
    std::int32_t Height() const;
    TScanCanvas& Canvas() { return canvas_; }
    // The base raster, for the canvas and for copies; not for pixel writes.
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
    // A new picture of the given size (its pixels undefined); the row cache is emptied.
    virtual void SetSize(std::int32_t newWidth, std::int32_t newHeight);

    virtual void PlotAA(TColor color, double x, double y);
    virtual void FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          TColor color);
    virtual void Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           TColor fillColor, TColor borderColor);
    virtual void Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      TColor color);
    // Copies the whole bitmap, unscaled, onto dest with its top-left corner at (x, y).
    virtual void DrawTo(QPainter& dest, std::int32_t x, std::int32_t y);

protected:
    // The base raster's row lookup (ScanLine); called once per row per cache lifetime.
    virtual std::uint32_t* FetchRow(std::int32_t y);

private:
    QImage image_;
    TScanCanvas canvas_{*this};
    std::vector<std::uint32_t*> FRowCache;
};

} // namespace orvalis
