#include "ScanCanvas.h"

#include "ScanBitmaps.h"

#include <QColor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace orvalis {

namespace {

// The low byte is red, then green, then blue: 0x0000FF becomes pure red. The top byte is ignored
// and the result is opaque.
QColor ToQColor(TColor color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

const QString& SansSerifFamily()
{
    static const QString family = [] {
        QFont probe;
        probe.setStyleHint(QFont::SansSerif);
        QString name = probe.defaultFamily();
        if (name.isEmpty())
            name = QFontInfo(probe).family();
        return name;
    }();
    return family;
}

// Runs a canvas operation on the bitmap's image; the row cache is dropped if the image
// moved its pixels (it detaches when a copy of it is held elsewhere).
template <class Paint>
void PaintOnCanvas(TScanBitmap& bitmap, Paint&& paint)
{
    QImage& image = bitmap.Image();
    if (image.isNull())
        return;
    const uchar* before = image.constBits();
    {
        // The inner scope ends the painter before the pixel address is compared below.
        QPainter painter(&image);
        paint(painter);
    }
    if (image.constBits() != before)
        bitmap.ClearRowCache();
}

} // namespace

void TScanCanvas::SetFontSize(int points)
{
    if (points == fontSize_)
        return;
    fontSize_ = points;
    fontReady_ = false;
}

const QFont& TScanCanvas::Font()
{
    if (!fontReady_) {
        font_ = QFont(SansSerifFamily());
        font_.setStyleHint(QFont::SansSerif);
        font_.setStyleStrategy(QFont::NoSubpixelAntialias);
        // Pixels at 96 DPI, rounded as the layout's point sizes were: 6 pt = 8 px.
        const long long pixels = (static_cast<long long>(fontSize_) * 96 + 36) / 72;
        // 8 pt gives (768 + 36) / 72 = 11 pixels. Zero or negative sizes end up at 1, since Qt
        // takes only positive pixel sizes.
        font_.setPixelSize(int(std::clamp<long long>(pixels, 1, 1 << 20)));
        fontReady_ = true;
    }
    return font_;
}

int TScanCanvas::TextHeight(const QString&)
{
    return QFontMetrics(Font()).height();
}

int TScanCanvas::TextWidth(const QString& text)
{
    return layouts_.LayOut(text, Font()).width;
}

void TScanCanvas::FillRect()
{
    FillRows(0, owner_.Height());
}

void TScanCanvas::FillRows(std::int32_t firstRow, std::int32_t rowCount)
{
    // The end row is summed in 64 bits, so it cannot wrap. Starting at row -3, a count of 10 fills
    // rows 0 to 6.
    const std::int64_t top = std::max<std::int64_t>(firstRow, 0);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t(firstRow) + rowCount, owner_.Height());
    if (top >= bottom)
        return;
    const QColor brush = ToQColor(brushColor_);
    PaintOnCanvas(owner_, [&](QPainter& p) {
        p.fillRect(QRect(0, int(top), owner_.Width(), int(bottom - top)), brush);
    });
}

void TScanCanvas::TextOut(int x, int y, const QString& text)
{
    const QFont& font = Font();
    const TextLayouts::LaidOut& laidOut = layouts_.LayOut(text, font);
    const int height = TextHeight(text);
    const QColor brush = ToQColor(brushColor_);
    const QColor pen = ToQColor(fontColor_);
    PaintOnCanvas(owner_, [&](QPainter& p) {
        p.fillRect(QRect(x, y, laidOut.width, height), brush);
        p.setFont(font);
        p.setPen(pen);
        p.drawStaticText(QPoint(x, y), laidOut.text);
    });
}

void TScanCanvas::TextOutTo(QPainter& dest, int x, int y, const QString& text)
{
    const QFont& font = Font();
    const QFontMetrics metrics(font);
    // Laid out anew rather than from the cache: a layout prepared for the bitmap's
    // resolution would be prepared again for every other resolution.
    dest.save();
    dest.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()),
                  ToQColor(brushColor_));
    dest.setFont(font);
    dest.setPen(ToQColor(fontColor_));
    // drawText takes the baseline where drawStaticText takes the top-left corner, hence the added
    // ascent.
    dest.drawText(QPoint(x, y + metrics.ascent()), text);
    dest.restore();
}

} // namespace orvalis
