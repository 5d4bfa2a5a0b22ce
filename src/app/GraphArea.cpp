#include "GraphArea.h"

#include "Application.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <exception>

namespace orvalis {

namespace {

constexpr std::int32_t kInitialHeight = 185;  // MainPaint as stored in the layout
constexpr int kLineStep = 20;                 // pixels per arrow click or wheel notch / 3

} // namespace

GraphArea::GraphArea(QWidget* parent) : QAbstractScrollArea(parent), contentHeight_(kInitialHeight)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setTracking(true);
    verticalScrollBar()->setSingleStep(kLineStep);
    viewport()->setObjectName(QStringLiteral("MainPaint"));
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    UpdateScrollRange();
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

void GraphArea::UpdateScrollRange()
{
    const std::int32_t visible = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(visible, 1));
    bar->setRange(0, std::max<std::int32_t>(contentHeight_ - visible, 0));
}

void GraphArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void GraphArea::scrollContentsBy(int dx, int dy)
{
    // Moves what is already drawn and paints only the uncovered band.
    viewport()->scroll(dx, dy);
}

void GraphArea::paintEvent(QPaintEvent* event)
{
    if (!OnPaint)
        return;
    const std::int64_t offset = ScrollOffset();
    const QRect dirty = event->rect();
    // The part of the dirty area that lies on the content, in graph-area coordinates.
    const std::int64_t top = dirty.top() + offset;
    const std::int64_t bottom = std::min<std::int64_t>(dirty.bottom() + 1 + offset, contentHeight_);
    if (dirty.isEmpty() || top >= bottom)
        return;
    const ClipRect clip{dirty.left(), static_cast<std::int32_t>(top),
                        dirty.right() + 1, static_cast<std::int32_t>(bottom)};

    std::optional<QString> failure;
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipRect(QRect(dirty.left(), dirty.top(), dirty.width(),
                                  static_cast<int>(bottom - top)));
        try {
            OnPaint(painter, QPoint(0, static_cast<int>(offset)), clip);
        } catch (...) {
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

} // namespace orvalis
