/*
 * Keeps a scrolling window onto a graph area that exists only as numbers: the scroll bars hold the
 * position, and their ranges come from the content size less the viewport size. A paint shifts the
 * dirty rectangle by the scroll offsets, cuts it at the content's end and hands it to OnPaint,
 * whose errors are reported after the painter is gone. Wheel turns with Ctrl or Shift are gathered
 * into whole notches and leave as ScanStep.
 */
#include "GraphArea.h"

#include "ErrorBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <limits>

namespace orvalis {

namespace {

constexpr int kLineStep = 20; // pixels per arrow click or wheel notch / 3
constexpr int kNotch = 120;   // angle delta of one wheel notch

} // namespace

GraphArea::GraphArea(QWidget* parent)
    : QAbstractScrollArea(parent)
    , contentHeight_(kInitialGraphHeight)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setTracking(true);
    verticalScrollBar()->setSingleStep(kLineStep);
    horizontalScrollBar()->setTracking(true);
    horizontalScrollBar()->setSingleStep(kLineStep);
    viewport()->setObjectName(QStringLiteral("MainPaint"));
    viewport()->setBackgroundRole(QPalette::Window);
    // paintEvent draws nothing below the content, so this fill is what clears those rows.
    viewport()->setAutoFillBackground(true);
    UpdateScrollRange();
}

bool GraphArea::event(QEvent* event)
{
    // The border, not the view: the picture keeps its pixels.
    const bool handled = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen covers one column and row more than the rectangle's size, hence the -1;
        // the second outline lies just inside the first.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    return handled;
}

void GraphArea::SetContentHeight(std::int32_t height)
{
    contentHeight_ = std::max<std::int32_t>(height, 0);
    UpdateScrollRange();
}

std::int32_t GraphArea::ScrollOffset() const
{
    return verticalScrollBar()->value();
}

void GraphArea::ScrollTo(std::int32_t y)
{
    // The scroll bar clamps the value to its current range.
    verticalScrollBar()->setValue(y);
}

std::int32_t GraphArea::HorizontalOffset() const
{
    return horizontalScrollBar()->value();
}

void GraphArea::SetLineStep(std::int32_t pixels)
{
    verticalScrollBar()->setSingleStep(std::max(pixels, 1));
}

void GraphArea::UpdateScrollRange()
{
    const std::int32_t visible = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(visible, 1));
    // Content of 1000 rows in a view of 300 gives 0 to 700. When the range shrinks, the bar pulls
    // its value back inside it.
    bar->setRange(0, std::max<std::int32_t>(contentHeight_ - visible, 0));

    const std::int32_t visibleWidth = viewport()->width();
    QScrollBar* across = horizontalScrollBar();
    across->setPageStep(std::max(visibleWidth, 1));
    across->setRange(0, std::max<std::int32_t>(kGraphWidth - visibleWidth, 0));
}

void GraphArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The range depends on the view's size: left as it was, a taller view could scroll past the
    // content's end.
    UpdateScrollRange();
}

void GraphArea::scrollContentsBy(int dx, int dy)
{
    // Moves what is already drawn and paints only the uncovered band.
    viewport()->scroll(dx, dy);
}

void GraphArea::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Plain scrolling drops a part-notch, so it cannot count towards a later scan step.
        scanWheelDelta_ = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    // Some platforms turn a Shift+wheel turn into a sideways one.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if ((delta > 0) != (scanWheelDelta_ > 0))
        scanWheelDelta_ = 0;
    // Fine wheels send parts of a notch. Three deltas of -50 add up to -150: one step of +1 goes
    // out and -30 stays for the next turn.
    scanWheelDelta_ += delta;
    // Turning towards the user (a negative delta) goes on to later scans, as scrolling down does.
    const int steps = -(scanWheelDelta_ / kNotch);
    scanWheelDelta_ %= kNotch;
    if (steps != 0)
        emit ScanStep(steps);
}

void GraphArea::paintEvent(QPaintEvent* event)
{
    if (!OnPaint)
        return;
    // Widened to 64 bits because near the largest content height the sum with the dirty bottom
    // could overflow 32.
    const std::int64_t offset = ScrollOffset();
    const std::int32_t across = HorizontalOffset();
    const QRect dirty = event->rect();
    // The part of the dirty area that lies on the content, in graph-area coordinates.
    const std::int64_t top = dirty.top() + offset;
    // QRect's bottom is inclusive, so +1 makes it exclusive. At offset 500, dirty rows 0 to 99
    // with content 550 high give 500 to 550, and only 50 rows are painted.
    const std::int64_t bottom = std::min<std::int64_t>(dirty.bottom() + 1 + offset, contentHeight_);
    if (dirty.isEmpty() || top >= bottom)
        return;
    const IntRect clip{dirty.left() + across, static_cast<std::int32_t>(top),
                       dirty.right() + 1 + across, static_cast<std::int32_t>(bottom)};

    std::optional<QString> failure;
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipRect(
            QRect(dirty.left(), dirty.top(), dirty.width(), static_cast<int>(bottom - top)));
        try {
            OnPaint(painter, QPoint(across, static_cast<int>(offset)), clip);
        } catch (...) {
            // Kept as text, since an exception must not travel through Qt's event dispatch; the
            // inner block ends the painter before the report.
            failure = ErrorMessage(std::current_exception());
        }
    }
    if (failure)
        ReportPaintErrorLater(*failure);
}

void GraphArea::ReportPaintErrorLater(const QString& message)
{
    // A modal box opened inside a paint would paint again underneath it; a paint that
    // fails every time would then stack boxes without end.
    if (lastPaintError_ == message)
        return;
    lastPaintError_ = message;
    ReportErrorLater(message);
}

void GraphArea::KeepTopStrip(std::int32_t before, std::int64_t oldPitch, std::int64_t newPitch)
{
    // Works from the top of the first strip. With pitch going from 100 to 50 and the view 230 rows
    // past the margin, strip 2 stays on top and its 30 rows become 15: the view lands 115 past the
    // margin. A view still within the margin is not moved. oldPitch must not be 0, and the new
    // content height must be set beforehand, as ScrollTo is bound by the current range.
    const std::int64_t offset = std::int64_t(before) - kMargin;
    if (offset > 0) {
        const std::int64_t strip = offset / oldPitch;
        const std::int64_t into = offset % oldPitch * newPitch / oldPitch;
        const std::int64_t wanted = kMargin + strip * newPitch + into;
        ScrollTo(
            std::int32_t(std::min<std::int64_t>(wanted, std::numeric_limits<std::int32_t>::max())));
    }
    ResetPaintErrors();
    viewport()->update();
}

} // namespace orvalis
