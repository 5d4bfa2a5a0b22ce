#pragma once

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace orvalis {

// The mark of a control that has the keyboard focus, drawn by the control itself: some
// styles mark the focus only after a Tab, some never on a slider. A dotted line in the
// highlight colour along the inside of rect.
inline void DrawFocusMark(QPainter& painter, const QRect& rect, const QPalette& palette)
{
    painter.save();
    painter.setClipping(false);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(QPen(palette.color(QPalette::Highlight), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace orvalis
