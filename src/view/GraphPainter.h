#pragma once

#include "ChannelStore.h"
#include "GraphLayout.h"
#include "Rect.h"

#include <QPoint>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

class QPainter;

namespace orvalis {

class TScanBitmap;

// Sets the strip font (grey, 6 points) on bitmap's canvas and returns the label band
// height B: the font's text height plus 2 pixels.
std::int32_t LabelBandHeight(TScanBitmap& bitmap);

// Paints scan `scan` of every loaded channel that meets `clip` as strips in three
// columns. `clip` is the canvas's ClipRect: the area to repaint in graph-area
// coordinates; four zeros: nothing is skipped. `target` draws in graph-area coordinates shifted by
// -origin: a strip at (left, top) of the graph area lands at (left - origin.x(), top - origin.y()).
// `header` is rebuilt in place: "Scan <scan>" first, then a CR LF and one line per
// strip drawn; a channel without scan record `scan` gets "CH<j>" without values.
// Only the strip rows that the target can show (its device, its clip) are filled,
// plotted and copied; with a transform beyond a translation, or a device other than
// an image, pixmap or widget, whole strips are. The bitmap still takes every strip's
// size in turn. On a device of more than one pixel per logical pixel the strips are
// enlarged pixel for pixel, but their labels are drawn at the device's resolution. Raises
// EIntOverflow on layout overflow; strips copied before and the header lines added before stay.
// Every strip is `stripHeight` tall (see StripHeight) and drawn in `style` (see
// StripStyle); the defaults are the exact picture. A fitted strip on the channel's scale
// also writes the channel's highest and lowest value at its right edge, top and bottom.
void PaintGraph(const ChannelStore& store, std::int32_t scan, const IntRect& clip, QPainter& target,
                QPoint origin, TScanBitmap& bitmap, QString& header, StripHeight stripHeight = {},
                StripStyle style = {});

// Whether PaintGraph draws a point for sample `index` of channel, in scan `scan`: only
// where the channel holds the scan's record and the sample.
bool DrawsSample(const TGraphData& channel, std::int32_t scan, std::int64_t index);

// A place within the strips that PaintGraph draws: the strip of channel `channel` of
// range `range`, at its pixel column `column` (0..255), which shows that channel's
// sample scan * 256 + column.
struct StripPlace {
    std::int32_t range = 0;
    std::size_t channel = 0;
    std::int32_t column = 0;
};

// The strip under graph-area point (x, y), for strips laid out with label band B and
// `height`; nothing between or beside the strips.
std::optional<StripPlace> StripAt(const ChannelStore& store, std::int32_t B, std::int64_t x,
                                  std::int64_t y, StripHeight height = {});

} // namespace orvalis
