#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace orvalis {

namespace {

// A window manager frames a new window within a second; on a machine under load it
// can take many, and the frame must still be placed then.
constexpr int kFrameWaitMs = 30'000;
constexpr int kFrameLookMs = 100;

} // namespace

QRect CentredInside(QSize frameSize, const QRect& available)
{
    const QSize size = frameSize.boundedTo(available.size()).expandedTo(QSize(0, 0));
    const int left = available.left() + (available.width() - size.width()) / 2;
    const int top = available.top() + (available.height() - size.height()) / 2;
    return QRect(QPoint(left, top), size);
}

void CentredPlacement::Centre()
{
    Place();
    // The frame's own size is known once the window is shown: place it again then.
    placeWhenShown_ = !window_.isVisible();
}

void CentredPlacement::Shown()
{
    if (placeWhenShown_) {
        placeWhenShown_ = false;
        Place();
        // A window manager frames the window only after it is mapped (X11 reports the
        // frame in _NET_FRAME_EXTENTS then): until that, the frame is taken as the
        // client area and a title bar could end up off the screen. Without a window
        // manager no frame comes: stop waiting after a while.
        placeWhenFramed_ = true;
        QTimer::singleShot(kFrameWaitMs, &window_, [this] { placeWhenFramed_ = false; });
        // The frame's extents can come after the last move or resize of the mapping
        // (seen on a loaded machine): looked at again until they are there.
        auto* look = new QTimer(&window_);
        QObject::connect(look, &QTimer::timeout, &window_, [this, look] {
            PlaceWhenFramed();
            if (!placeWhenFramed_)
                look->deleteLater();
        });
        look->start(kFrameLookMs);
    }
}

void CentredPlacement::Seen(QEvent::Type type)
{
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate ||
        type == QEvent::UpdateRequest)
        PlaceWhenFramed();
}

void CentredPlacement::PlaceWhenFramed()
{
    if (placeWhenFramed_ && window_.frameGeometry().size() != window_.size()) {
        placeWhenFramed_ = false;
        Place();
    }
}

void CentredPlacement::Place()
{
    const QScreen* shownOn = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    if (!shownOn)
        return;
    const QRect frame = window_.frameGeometry();
    const QRect client = window_.geometry();
    const QSize border = frame.size() - client.size();
    const QRect placed = CentredInside(frame.size(), shownOn->availableGeometry());
    if (placed.size() != frame.size())
        window_.resize(placed.size() - border);
    window_.move(placed.topLeft());
}

} // namespace orvalis
