#pragma once

#include "ChannelStore.h"

#include <QImage>
#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvalis {

// One channel as the overview reads it: the spans of its scan records, never its samples.
struct OverviewChannel {
    std::int32_t range = 0;
    std::size_t channel = 0; // index within its range
    std::uint16_t Span = 0;
    std::vector<std::uint16_t> DataSpans; // DataSpan of each scan record, in order
};

// The store's channels in overview order (range A's, then range B's, then Mixed
// Range's), reading of each only Span, the number of scan records and their DataSpan.
std::vector<OverviewChannel> OverviewChannels(const ChannelStore& store);

constexpr std::int32_t kOverviewBandHeight = 16; // rows per channel
constexpr std::int32_t kOverviewBandGap = 2;     // rows above, between and below the bands
constexpr std::int32_t kDefaultOverviewWidth = 1024;

constexpr QRgb kOverviewBackground = 0xFFD4D4D4; // the gaps
constexpr QRgb kOverviewQuiet = 0xFF000000;      // scans that do not vary at all
constexpr QRgb kOverviewPastEnd = 0xFF606060;    // past the channel's last scan
constexpr QRgb kOverviewMarker = 0xFFFF0000;     // the current scan, across every band

// A column's colour for a largest DataSpan `dataSpan` among its scans of a channel of
// span `span`: quiet when nothing varies, else green from dim (a little) to full (the
// whole span). A DataSpan above the span counts as the span.
QRgb OverviewActivityColour(std::uint16_t dataSpan, std::uint16_t span);

// Where a channel's band lies in the picture.
struct OverviewBand {
    std::int32_t range = 0;
    std::size_t channel = 0;
    std::int32_t top = 0; // first row
    std::int32_t height = kOverviewBandHeight;
};

// The picture with what it takes to read it: column x shows scans
// [FirstScan(x), EndScan(x)) of every channel, at least one scan per column.
struct Overview {
    QImage image;           // Format_RGB32
    std::int64_t scans = 0; // of the longest channel
    std::vector<OverviewBand> bands;

    std::int32_t Width() const { return image.width(); }
    double ScansPerColumn() const;
    std::int64_t FirstScan(std::int32_t x) const;
    std::int64_t EndScan(std::int32_t x) const;
    // The scan a click at column x selects: FirstScan of x clamped to the picture; 0
    // without scans.
    std::int32_t ScanAt(std::int32_t x) const;
};

// Draws one band per channel, kOverviewBandGap rows apart, `width` columns (at least 1)
// dividing the scans of the longest channel; each column of a band in the colour of
// the largest DataSpan among the scans it covers, or kOverviewPastEnd past the
// channel's last scan. The first and last of the columns that show scan `scan` are
// marked in kOverviewMarker from the top row to the bottom one. Raises EOutOfMemory.
Overview DrawOverview(const std::vector<OverviewChannel>& channels, std::int32_t width,
                      std::int32_t scan);

// Writes the picture as a PNG file at `path` through a temporary file, as SaveGraphPicture
// does. Throws Exception "Cannot write <path>: <reason>"; no file is then left at `path`
// unless one was there before, and that one is kept as it was.
void SaveOverviewPicture(const QImage& image, const std::string& path);

} // namespace orvalis
