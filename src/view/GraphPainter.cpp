#include "GraphPainter.h"

#include "Checked.h"
#include "GraphLayout.h"
#include "ScanBitmaps.h"

#include <QFile>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace orvalis {

namespace {

constexpr std::int64_t kMinInt = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// Graph-area pixels, in 64 bits so that no layout value overflows.
using WideRect = Rect<std::int64_t>;

// The graph-area pixels that the target can show at all: its device, cut by its own
// clip. Unknown (nothing may be skipped) for a transform beyond a translation or for a
// device whose size does not bound what it records.
std::optional<WideRect> VisibleArea(QPainter& target, QPoint origin)
{
    const QPaintDevice* device = target.device();
    if (!device)
        return std::nullopt;
    const int type = device->devType();
    if (type != QInternal::Image && type != QInternal::Widget && type != QInternal::Pixmap)
        return std::nullopt;
    const QTransform transform = target.combinedTransform();
    if (transform.type() > QTransform::TxTranslate)
        return std::nullopt;
    // Logical = device - d; graph area = logical + origin.
    const double shiftX = double(origin.x()) - transform.dx();
    const double shiftY = double(origin.y()) - transform.dy();
    double left = shiftX;
    double top = shiftY;
    double right = double(device->width()) + shiftX;
    double bottom = double(device->height()) + shiftY;
    if (target.hasClipping()) {
        const QRectF clip = target.clipBoundingRect();
        left = std::max(left, clip.left() + origin.x());
        top = std::max(top, clip.top() + origin.y());
        right = std::min(right, clip.right() + origin.x());
        bottom = std::min(bottom, clip.bottom() + origin.y());
    }
    const auto widen = [](double edge, double step) {
        constexpr double kLimit = 1e15;
        return std::int64_t(std::clamp(edge + step, -kLimit, kLimit));
    };
    return WideRect{widen(std::floor(left), -1), widen(std::floor(top), -1),
                    widen(std::ceil(right), 1), widen(std::ceil(bottom), 1)};
}

// The strip's own pixels that meet `visible`: all its columns, the rows it shows.
IntRect StripBand(const std::optional<WideRect>& visible, std::int32_t top, std::int32_t height)
{
    if (!visible)
        return {0, 0, kStripWidth, height};
    const std::int64_t first = std::clamp<std::int64_t>(visible->Top - top, 0, height);
    const std::int64_t last = std::clamp<std::int64_t>(visible->Bottom - top, 0, height);
    return {0, std::int32_t(first), kStripWidth, std::int32_t(std::max(first, last))};
}

bool HoldsScan(const TGraphData& channel, std::int32_t scan)
{
    return scan >= 0 && static_cast<std::size_t>(scan) < channel.Scans.size();
}

// The point of sample i and the column that joins it to the next one's row. Rows not
// shown can be skipped: a point touches its own row and, when fractional, the next.
void PlotColumn(TScanBitmap& bitmap, std::int32_t i, double y, std::optional<double> next,
                const IntRect& band)
{
    const TColor colour = i % 3 == 0 ? clLime : clFuchsia;
    if (std::ceil(y) >= band.Top && std::floor(y) < band.Bottom)
        bitmap.PlotAA(colour, i, y);
    if (!next)
        return;
    // Whole rows from one point to the next; a fractional point keeps its shading when
    // the next one rounds to its own row.
    const double from = std::nearbyint(std::min(y, *next));
    const double to = std::nearbyint(std::max(y, *next));
    if (from == to)
        return;
    const double first = std::max<double>(from, band.Top);
    const double last = std::min<double>(to, band.Bottom - 1);
    if (first <= last)
        bitmap.Line(i, std::int32_t(first), i, std::int32_t(last), colour);
}

void PlotScan(TScanBitmap& bitmap, const TGraphData& channel, std::int32_t scan, std::int32_t B,
              StripHeight height, StripStyle style, const IntRect& band)
{
    const std::int32_t plotRows = height.PlotRows(channel.Span);
    const std::int32_t first = CheckedMul(scan, kScanLength);
    // The record is never read unless the channel holds it, a value only where it is data.
    if (!HoldsScan(channel, scan))
        return;
    const TScanData record = channel.Scans[static_cast<std::size_t>(scan)];
    const auto rowOf = [&](std::int32_t i) -> std::optional<double> {
        if (i >= kScanLength || !DrawsSample(channel, scan, std::int64_t(first) + i))
            return std::nullopt;
        const std::int32_t v = record.Values[static_cast<std::size_t>(i)];
        if (style.scale == StripScale::Channel)
            return ChannelPointRow(B, v, channel.Baseline, plotRows, channel.Span);
        return PointRow(B, record.Baseline + record.DataSpan - v, plotRows, channel.Span);
    };
    std::optional<double> y = rowOf(0);
    for (std::int32_t i = 0; i < kScanLength; ++i) {
        const std::optional<double> next = rowOf(i + 1);
        if (y)
            PlotColumn(bitmap, i, *y, style.joinSamples ? next : std::nullopt, band);
        y = next;
    }
}

// The channel's lowest and highest value at the right edge of a fitted strip on the
// channel's scale, its top and bottom rows; `at` draws one text at a strip position.
template <class Write>
void WriteValueAxis(TScanCanvas& canvas, const TGraphData& channel, std::int32_t rows, Write&& at)
{
    const QString highest = QString::number(channel.Baseline + channel.Span);
    const QString lowest = QString::number(channel.Baseline);
    const std::int32_t textHeight = canvas.TextHeight(highest);
    at(kStripWidth - 2 - canvas.TextWidth(highest), 2, highest);
    // Its last row on the strip's last, where the lowest value's row ends; only where it
    // clears the highest.
    const std::int32_t lowestTop = rows - textHeight;
    if (lowestTop >= 2 + textHeight)
        at(kStripWidth - 2 - canvas.TextWidth(lowest), lowestTop, lowest);
}

QString HeaderLine(const TGraphData& channel, std::int32_t j, std::int32_t scan)
{
    QString line = QStringLiteral("\r\nCH") + QString::number(j);
    if (HoldsScan(channel, scan)) {
        const TScanData& record = channel.Scans[static_cast<std::size_t>(scan)];
        line += QStringLiteral(" baseline:") + QString::number(record.Baseline) +
                QStringLiteral(" DataSpan:") + QString::number(record.DataSpan);
    }
    return line;
}

bool FinerThanLogical(const QPainter& target)
{
    const QPaintDevice* device = target.device();
    return device && device->devicePixelRatio() > 1;
}

QString StripLabel(const TGraphData& channel)
{
    return QFile::decodeName(QByteArray::fromStdString(channel.FileName)) +
           QStringLiteral(", span=") + QString::number(channel.Span);
}

} // namespace

std::int32_t LabelBandHeight(TScanBitmap& bitmap)
{
    TScanCanvas& canvas = bitmap.Canvas();
    canvas.SetFontColor(clGray);
    canvas.SetFontSize(6);
    return CheckedAdd(canvas.TextHeight(QStringLiteral("Qqj10,")), 2);
}

void PaintGraph(const ChannelStore& store, std::int32_t scan, const IntRect& clip, QPainter& target,
                QPoint origin, TScanBitmap& bitmap, QString& header, StripHeight stripHeight,
                StripStyle style)
{
    header = QStringLiteral("Scan ") + QString::number(scan);
    const bool clipped = clip.Left != 0 || clip.Top != 0 || clip.Right != 0 || clip.Bottom != 0;

    TScanCanvas& canvas = bitmap.Canvas();
    const std::int32_t B = LabelBandHeight(bitmap);
    const std::optional<WideRect> visible = VisibleArea(target, origin);
    const bool finer = FinerThanLogical(target);

    for (std::int32_t r = 0; r < kRangeCount; ++r) {
        const TGraphList& list = store.GraphData[static_cast<std::size_t>(r)];
        if (list.empty())
            continue;
        const std::int32_t left = CheckedAdd(CheckedMul(kColumnPitch, r), kMargin);
        const std::int32_t right = CheckedAdd(left, kStripWidth);
        if (clipped && (left > clip.Right || right < clip.Left))
            continue;
        std::int32_t y = kMargin;
        for (std::size_t j = 0; j < list.size(); ++j) {
            const TGraphData& channel = list[j];
            const std::int32_t height = StripRows(channel.Span, B, stripHeight);
            bitmap.SetSize(kStripWidth, height);
            const std::int32_t top = y;
            const std::int32_t bottom = CheckedAdd(y, height - 1);
            y = CheckedAdd(y, StripPitch(store.MaxSpan, B, stripHeight));
            if (clipped && (top > clip.Bottom || bottom < clip.Top))
                continue;

            const IntRect band = StripBand(visible, top, height);
            canvas.FillRows(band.Top, band.Bottom - band.Top);
            PlotScan(bitmap, channel, scan, B, stripHeight, style, band);
            header += HeaderLine(channel, static_cast<std::int32_t>(j), scan);
            const QString label = StripLabel(channel);
            canvas.TextOut(2, 2, label);
            const bool axis = !stripHeight.Exact() && style.scale == StripScale::Channel;
            if (axis)
                WriteValueAxis(canvas, channel, height, [&](int x, int yAt, const QString& text) {
                    canvas.TextOut(x, yAt, text);
                });
            const std::int64_t destX = std::int64_t(left) - origin.x();
            const std::int64_t destY = std::int64_t(top) - origin.y();
            // A strip whose place on the target is beyond 32 bits cannot be seen there.
            if (destX < kMinInt || destX > kMaxInt || destY < kMinInt || destY > kMaxInt)
                continue;
            bitmap.DrawRowsTo(target, std::int32_t(destX), std::int32_t(destY), band.Top,
                              band.Bottom - band.Top);
            // The copy enlarges every pixel on a finer device, the label's too: draw the
            // label again there at the device's resolution. Samples keep their pixels.
            if (finer) {
                canvas.TextOutTo(target, std::int32_t(destX) + 2, std::int32_t(destY) + 2, label);
                if (axis)
                    WriteValueAxis(canvas, channel, height,
                                   [&](int x, int yAt, const QString& text) {
                                       canvas.TextOutTo(target, std::int32_t(destX) + x,
                                                        std::int32_t(destY) + yAt, text);
                                   });
            }
        }
    }
}

bool DrawsSample(const TGraphData& channel, std::int32_t scan, std::int64_t index)
{
    return HoldsScan(channel, scan) && index >= 0 &&
           index < static_cast<std::int64_t>(channel.Samples.size());
}

std::optional<StripPlace> StripAt(const ChannelStore& store, std::int32_t B, std::int64_t x,
                                  std::int64_t y, StripHeight height)
{
    // The layout of PaintGraph, in 64 bits: a point past any 32-bit place meets no strip.
    if (x < kMargin || y < kMargin)
        return std::nullopt;
    const std::int64_t range = (x - kMargin) / kColumnPitch;
    const std::int64_t column = (x - kMargin) % kColumnPitch;
    if (range >= kRangeCount || column >= kStripWidth)
        return std::nullopt;
    const TGraphList& list = store.GraphData[static_cast<std::size_t>(range)];
    const std::int64_t pitch = std::int64_t(height.PlotRows(store.MaxSpan)) + kMargin + B;
    const std::int64_t channel = (y - kMargin) / pitch;
    if (channel >= static_cast<std::int64_t>(list.size()))
        return std::nullopt;
    const TGraphData& strip = list[static_cast<std::size_t>(channel)];
    // Rows top .. top + plot rows + B belong to the strip.
    if ((y - kMargin) % pitch > std::int64_t(height.PlotRows(strip.Span)) + B)
        return std::nullopt;
    return StripPlace{static_cast<std::int32_t>(range), static_cast<std::size_t>(channel),
                      static_cast<std::int32_t>(column)};
}

} // namespace orvalis
