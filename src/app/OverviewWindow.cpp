/*
 * Shows a drawn overview image in a scroll area and turns left-button presses and drags on it into
 * scan picks. Changes of the store, the scan or the width end in Redraw, which draws at once or,
 * while hidden, leaves a flag that showEvent acts on. Reading the scan records is kept apart from
 * drawing, so a new scan or width reuses the channels already held.
 */
#include "OverviewWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace orvalis {

namespace {
constexpr int kInitialWidth = 800;
constexpr int kInitialHeight = 240;
} // namespace

// Paints the picture and passes the left button's press and drag on as picks.
class OverviewWindow::PictureView : public QWidget {
public:
    explicit PictureView(OverviewWindow& owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, owner_.overview_.image);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            owner_.Pick(event->position().toPoint().x());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A move event's button() is always NoButton, so the held buttons are tested instead.
        if (event->buttons() & Qt::LeftButton)
            owner_.Pick(event->position().toPoint().x());
    }

private:
    OverviewWindow& owner_;
};

OverviewWindow::OverviewWindow(const ChannelStore& store, QWidget* parent)
    : QScrollArea(parent)
    , store_(store)
{
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Overview"));
    setObjectName(QStringLiteral("Overview"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(new PictureView(*this));
    resize(kInitialWidth, kInitialHeight);
    // Not visible yet, so this only marks the records and the picture stale; the first show does
    // the work.
    Reload();
}

void OverviewWindow::Reload()
{
    recordsStale_ = true;
    Redraw();
}

void OverviewWindow::ShowScan(std::int32_t scan)
{
    if (scan == scan_)
        return;
    scan_ = scan;
    Redraw();
}

void OverviewWindow::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (stale_)
        Redraw();
}

void OverviewWindow::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // A change of height alone keeps the picture, as it is drawn for a width.
    if (viewport()->width() != overview_.Width())
        Redraw();
}

void OverviewWindow::Redraw()
{
    stale_ = !isVisible();
    if (stale_)
        return;
    // The flag outlives calls made while hidden, so several reloads cost one read at the next
    // show.
    if (recordsStale_) {
        channels_ = OverviewChannels(store_);
        recordsStale_ = false;
    }
    overview_ = DrawOverview(channels_, std::max(viewport()->width(), 1), scan_);
    widget()->resize(overview_.image.size());
    widget()->update();
}

void OverviewWindow::Pick(int x)
{
    if (OnPickScan && overview_.scans > 0)
        OnPickScan(overview_.ScanAt(x));
}

} // namespace orvalis
