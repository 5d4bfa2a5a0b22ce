#pragma once

#include <QRect>
#include <QSize>

namespace orvalis {

// Where the overview's frame goes on `screen` (the available area), beside the main
// window's frame `mainFrame` and its graph area `graphArea` (both in screen
// coordinates): of the places beside, below, left of or above the main window, and
// failing those anywhere inside the screen, the one over the least of the graph area,
// then over the least of the main window, then the largest, at most `wanted` and never
// smaller than `least` where the screen allows; always inside the screen.
QRect PlaceOverview(const QRect& screen, const QRect& mainFrame, const QRect& graphArea,
                    QSize wanted, QSize least);

} // namespace orvalis
