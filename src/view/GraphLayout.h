#pragma once

#include "ChannelStore.h"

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

// How many rows a strip gives its points. Exact (the default) gives each strip its
// channel's Span, one row per unit of sample value; a fitted height of 1 to 65,535
// gives every strip that many, whatever its channel's Span.
struct StripHeight {
    static constexpr std::int32_t kMaxRows = 65535;

    std::int32_t rows = 0; // 0: exact

    constexpr bool Exact() const { return rows == 0; }
    // Rows of the points of a strip whose channel's span is `span`.
    constexpr std::int32_t PlotRows(std::int32_t span) const { return Exact() ? span : rows; }
    friend bool operator==(const StripHeight&, const StripHeight&) = default;
};

// What a strip's rows stand for. Scan (the default): each scan drawn from its own
// smallest and largest sample. Channel: every scan of a channel on the channel's scale,
// its Baseline on the strip's bottom row and Baseline + Span on its top, so that a level
// keeps its row from scan to scan.
enum class StripScale { Scan, Channel };

// How the strips draw their samples, beside their height; the defaults are the points of
// the picture as it always was.
struct StripStyle {
    StripScale scale = StripScale::Scan;
    // Each column also covers the rows from its sample to the next one's, in its colour.
    bool joinSamples = false;
    friend bool operator==(const StripStyle&, const StripStyle&) = default;
};

// From one strip's top to the next one's in a column: MaxSpan + B + 8 when exact,
// N + B + 8 for a fitted height N. Raises EIntOverflow.
std::int32_t StripPitch(std::int32_t maxSpan, std::int32_t B, StripHeight height);

// The strip bitmap's rows for a channel of span `span`: its plot rows + B + 1. Raises
// EIntOverflow.
std::int32_t StripRows(std::int32_t span, std::int32_t B, StripHeight height);

// The graph area's height: MaxCount x StripPitch + 16, MaxCount being the most channels
// in any range. Raises EIntOverflow when it does not fit 32 bits.
std::int32_t GraphHeight(const ChannelStore& store, std::int32_t B, StripHeight height);

// Row of the strip on which a sample `fromTop` units below its scan's largest lies:
// B - 1 + fromTop x plotRows / span; B - 1 when span is 0. Exact (fromTop + B - 1)
// whenever plotRows equals span, so the exact picture is this rule's own case.
double PointRow(std::int32_t B, std::int32_t fromTop, std::int32_t plotRows, std::int32_t span);

// Row of the strip on which sample v of a channel (its smallest `baseline`, span `span`)
// lies on the channel's scale: PointRow of its distance below baseline + span, so that
// fitted strips divide as they do on the scan's scale; a channel of span 0 on the middle
// row of its plot rows (B - 1 + plotRows / 2, a whole row).
double ChannelPointRow(std::int32_t B, std::int32_t v, std::int32_t baseline, std::int32_t plotRows,
                       std::int32_t span);

} // namespace orvalis
