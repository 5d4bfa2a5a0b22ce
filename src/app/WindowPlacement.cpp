/*
 * Cuts a frame to the available size, raises negative sizes to zero, and halves the leftover space
 * to centre it.
 */
#include "WindowPlacement.h"

namespace orvalis {

QRect CentredInside(QSize frameSize, const QRect& available)
{
    const QSize size = frameSize.boundedTo(available.size()).expandedTo(QSize(0, 0));
    const int left = available.left() + (available.width() - size.width()) / 2;
    const int top = available.top() + (available.height() - size.height()) / 2;
    return QRect(QPoint(left, top), size);
}

} // namespace orvalis
