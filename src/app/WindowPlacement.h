#pragma once

#include <QEvent>
#include <QRect>
#include <QSize>

class QWidget;

namespace orvalis {

// A frame of frameSize centred on available and cut to fit it: never wider or taller
// than available, never reaching past any of its edges.
QRect CentredInside(QSize frameSize, const QRect& available);

// Keeps a top-level window in the middle of its screen's available area, its frame
// wholly inside it: placed at once, again when shown, and once more when a window
// manager's frame appears. window must outlive it.
class CentredPlacement {
public:
    explicit CentredPlacement(QWidget& window) : window_(window) {}

    // Places the window now; a window larger than the area is first made as small as it.
    void Centre();
    // The window's showEvent and event, after the window's own handling.
    void Shown();
    void Seen(QEvent::Type type);

private:
    void Place();
    // Places the window again once a window manager's frame has appeared around it.
    void PlaceWhenFramed();

    QWidget& window_;
    bool placeWhenShown_ = false;
    bool placeWhenFramed_ = false;
};

} // namespace orvalis
