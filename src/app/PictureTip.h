#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QEvent;
class QWidget;

namespace orvalis {

// A tooltip event over a widget that shows a picture: the tip tipAt gives for the point
// under the mouse, or none where it gives an empty text. False for any other event.
bool ShowPictureTip(QWidget& widget, QEvent* event, const std::function<QString(QPoint)>& tipAt);

} // namespace orvalis
