#pragma once

#include <QRect>
#include <QSize>

namespace orvalis {

// A frame of frameSize centred on available and cut to fit it: never wider or taller
// than available, never reaching past any of its edges.
QRect CentredInside(QSize frameSize, const QRect& available);

} // namespace orvalis
