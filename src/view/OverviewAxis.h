#pragma once

#include "Overview.h"

#include <QFont>
#include <QPainter>

#include <cstdint>

namespace orvalis {

// What the overview's producer (Overview.cpp) and its axis (OverviewAxis.cpp) share.

// The names' and the axis's font.
const QFont& OverviewFont();
// The first column that shows scan s of the view.
std::int32_t OverviewColumnOf(const Overview& overview, std::int64_t s);
// The first and last scan (of a picture of samples: sample) shown at the ends, round
// numbers (or, with a rate, round times) between.
void DrawOverviewAxis(QPainter& painter, const Overview& overview);

} // namespace orvalis
