#pragma once

#include <cstdint>

namespace orvalis {

// The graph area's geometry, in pixels. Strips stand in three columns, one per range;
// a strip is one pixel column per sample of a scan.
constexpr std::int32_t kStripWidth = 256;
// From a column's left edge to the next column's; the drop targets above keep it too.
constexpr std::int32_t kColumnPitch = 264;
// Left of the first column, above the first strip, and between strips of a column.
constexpr std::int32_t kMargin = 8;
// The graph area at the designed window size: three columns and their margins.
constexpr std::int32_t kGraphWidth = 800;
// MainPaint's height as the form is designed, before any series is loaded.
constexpr std::int32_t kInitialGraphHeight = 185;

} // namespace orvalis
