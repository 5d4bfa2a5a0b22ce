#pragma once

#include "Color.h"
#include "TextLayouts.h"

#include <QFont>
#include <QString>

#include <cstdint>

class QPainter;

namespace orvalis {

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
    // Width in pixels that TextOut fills for text in the current font.
    int TextWidth(const QString& text);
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
    TScanBitmap& owner_;
    TColor brushColor_ = 0xFFFFFF;
    TColor fontColor_ = clBlack;
    int fontSize_ = 8;
    QFont font_;
    bool fontReady_ = false;
    TextLayouts layouts_;
};

} // namespace orvalis
