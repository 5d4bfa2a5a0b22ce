#include "GraphLayout.h"

#include "Checked.h"

#include <algorithm>

namespace orvalis {

std::int32_t StripPitch(std::int32_t maxSpan, std::int32_t B, StripHeight height)
{
    return CheckedAdd(CheckedAdd(height.PlotRows(maxSpan), kMargin), B);
}

std::int32_t StripRows(std::int32_t span, std::int32_t B, StripHeight height)
{
    return CheckedAdd(CheckedAdd(height.PlotRows(span), B), 1);
}

std::int32_t GraphHeight(const ChannelStore& store, std::int32_t B, StripHeight height)
{
    std::int32_t maxCount = 0;
    for (const TGraphList& list : store.GraphData)
        maxCount = std::max(maxCount, static_cast<std::int32_t>(list.size()));
    return CheckedAdd(CheckedMul(maxCount, StripPitch(store.MaxSpan, B, height)), 16);
}

double PointRow(std::int32_t B, std::int32_t fromTop, std::int32_t plotRows, std::int32_t span)
{
    // Whole numbers in, so the exact case needs no division (a record left from an
    // earlier file may even lie beyond a span of 0 while a load runs).
    if (plotRows == span)
        return double(B - 1) + fromTop;
    if (span == 0)
        return B - 1;
    // fromTop x plotRows < 2^32 is exact in a double: one rounding, in the division.
    return double(B - 1) + double(fromTop) * plotRows / span;
}

double ChannelPointRow(std::int32_t B, std::int32_t v, std::int32_t baseline, std::int32_t plotRows,
                       std::int32_t span)
{
    if (span == 0)
        return double(B - 1) + plotRows / 2;
    // A record left from an earlier file may lie off the scale while a load runs: its
    // rows are then off the plot, never a fault.
    return PointRow(B, baseline + span - v, plotRows, span);
}

} // namespace orvalis
