#pragma once

#include "ChannelStore.h"

#include <QImage>
#include <QRgb>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvalis {

// One channel as the overview reads it: its scan records and their min/max levels, and
// for a picture down to single samples the samples, all read in place, so valid only
// while the store is left as it was.
struct OverviewChannel {
    std::int32_t range = 0;
    std::size_t channel = 0; // index within its range
    std::string fileName;
    std::uint16_t Baseline = 0;
    std::uint16_t Span = 0;
    const ScanRecord* records = nullptr;
    std::size_t scans = 0;              // the channel's extent, as the slider counts it
    const ScanLevels* levels = nullptr; // null: the records alone
    // Of those, the scans holding samples read; records beyond `finished` are not final
    // (a failed load), so the one scan after them, if read, is `last`.
    std::size_t readScans = std::size_t(-1);
    std::size_t finished = std::size_t(-1);
    ScanRecord last;
    const std::uint16_t* samples = nullptr;
    std::size_t readSamples = 0; // those the file gave: the zeros of a failed load follow

    // The smallest and largest sample of scans [first, end) it holds; empty past them.
    ScanBounds Bounds(std::int64_t first, std::int64_t end) const noexcept;
    // The smallest and largest of samples [first, end) read; empty past them. Whole
    // scans inside are answered by Bounds, so any length costs little more than its ends.
    ScanBounds SampleBounds(std::int64_t first, std::int64_t end) const noexcept;
};

// The store's channels in overview order (range A's, then range B's, then Mixed
// Range's). Reads nothing but where each channel's records lie: cheap at any length.
std::vector<OverviewChannel> OverviewChannels(const ChannelStore& store);

constexpr std::int32_t kOverviewBandHeight = 16; // rows per channel at least
constexpr std::int32_t kOverviewBandGap = 2;     // rows above, between and below the bands
constexpr std::int32_t kOverviewAxisHeight = 16; // the scan axis under the bands
constexpr std::int32_t kOverviewFontPixels = 10; // names and axis
constexpr std::int32_t kDefaultOverviewWidth = 1024;

constexpr QRgb kOverviewBackground = 0xFFD4D4D4;   // gaps, names and axis
constexpr QRgb kOverviewQuiet = 0xFF000000;        // a band around its envelope
constexpr QRgb kOverviewEnvelope = 0xFF00FF00;     // from a column's smallest to its largest
constexpr QRgb kOverviewPastEnd = 0xFF606060;      // past the channel's last scan
constexpr QRgb kOverviewMarker = 0xFFFF0000;       // the current scan, across every band
constexpr QRgb kOverviewInk = 0xFF000000;          // names, axis numbers and ticks
constexpr QRgb kOverviewSamplePoint = 0xFFFFFFFF;  // a sample, from 4 columns a sample on
constexpr QRgb kOverviewSampleMarker = 0xFF00FFFF; // the picked sample, around the envelope

// "A", "B" or "M": the range as the names show it.
const char* OverviewRangeLetter(std::int32_t range);

// Where a channel's band lies in the picture, and what each of its columns shows.
struct OverviewBand {
    std::int32_t range = 0;
    std::size_t channel = 0;
    std::string fileName;
    std::int32_t top = 0; // first row
    std::int32_t height = kOverviewBandHeight;
    // Per envelope column: the smallest and largest sample of the scans it covers;
    // empty past the channel's last scan.
    std::vector<ScanBounds> envelope;
    // Of a picture of samples, per envelope column the value of the first and of the
    // last sample it covers (between two samples: those two), for the tips.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> values;
    std::uint16_t Baseline = 0;
    std::uint16_t Span = 0;

    // The row that shows value v: Baseline on the bottom row, Baseline + Span on the
    // top one; the middle row for a Span of 0.
    std::int32_t RowOf(std::uint16_t v) const noexcept;
};

// The scans the picture shows: [first, end), clamped to the log, keeping one scan at
// least; end 0 means to the log's end.
struct OverviewSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

// Samples [first, end) of the log, for a picture down to single samples; end 0 means
// to the log's end.
struct OverviewSamples {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

// The picture with what it takes to read it: the names in columns 0 .. left - 1, then
// envelope column c (picture column left + c) shows scans [FirstScan(c), EndScan(c)).
struct Overview {
    QImage image;           // Format_RGB32
    std::int64_t scans = 0; // of the longest channel
    std::int64_t firstScan = 0;
    std::int64_t endScan = 0; // one past the last scan shown
    std::int32_t left = 0;    // the names' width
    std::int32_t columns = 1; // envelope columns
    std::int32_t axisTop = 0; // first row of the scan axis
    std::vector<OverviewBand> bands;
    // Samples a second: the axis and the tips then speak time.
    std::optional<double> rate;
    // Set for a picture of samples: envelope column c then covers samples
    // [FirstSample(c), EndSample(c)), and a column that covers none lies between samples
    // EndSample(c) - 1 and EndSample(c). firstScan and endScan are the scans holding them.
    std::optional<OverviewSamples> samples;

    std::int32_t Width() const { return image.width(); }
    double ScansPerColumn() const;
    std::int64_t FirstScan(std::int32_t c) const;
    std::int64_t EndScan(std::int32_t c) const;
    // Of a picture of samples:
    double SamplesPerColumn() const;
    std::int64_t FirstSample(std::int32_t c) const;
    std::int64_t EndSample(std::int32_t c) const;
    // The envelope column that shows sample s of the view (clamped to the envelope).
    std::int32_t SampleColumn(std::int64_t s) const;
    // The sample a click at picture column x picks: the first its column covers, or the
    // nearer of the two it lies between; the first sample shown for a picture of scans.
    std::int64_t SampleAt(std::int32_t x) const;
    // The picture columns [first, last] that show scans [from, to] of the view; nothing
    // when none of them is in view.
    std::optional<std::pair<std::int32_t, std::int32_t>> ColumnsOf(std::int64_t from,
                                                                   std::int64_t to) const;
    // The envelope column under picture column x, clamped to the envelope.
    std::int32_t ColumnAt(std::int32_t x) const;
    // The scan a click at picture column x selects: FirstScan of its column (of a picture
    // of samples, the scan holding SampleAt); 0 without scans.
    std::int32_t ScanAt(std::int32_t x) const;
    // The band under row y; -1 in a gap or the axis.
    std::int32_t BandAt(std::int32_t y) const;
    // What the mouse at (x, y) points at: channel, scans and their bounds.
    QString TipAt(std::int32_t x, std::int32_t y) const;
};

// Draws scans `span` of every channel into a picture `width` columns wide (at least 1)
// and `height` rows tall (at least as tall as bands of kOverviewBandHeight rows with
// their gaps, names and axis need; 0: that height): one band per channel,
// kOverviewBandGap rows apart, sharing the rows left above the axis; each envelope
// column of a band filled from its smallest to its largest sample, or kOverviewPastEnd
// past the channel's last scan. The names take the left of the picture where it is
// wide enough. The first and last of the columns that show scan `scan` are marked in
// kOverviewMarker from the top row to the axis. With a rate (Hz, one RateProblem accepts)
// the axis shows the times the scans start (OverviewTimeText), the tips their times too.
// Raises EOutOfMemory.
Overview DrawOverview(const std::vector<OverviewChannel>& channels, std::int32_t width,
                      std::int32_t scan, OverviewSpan span = {}, std::int32_t height = 0,
                      std::optional<double> rate = std::nullopt);

// As DrawOverview, samples `samples` (clamped to the log as a span of scans is, one
// sample at least) at any number of samples a column: each envelope column from the
// smallest to the largest sample it covers, a column between two samples from one to
// the other, so that the samples are joined by lines; from 4 columns a sample on each
// sample is a point of 3 x 3 in kOverviewSamplePoint as well. The axis counts samples
// (with a rate, their times). Sample `marked`, when shown, is marked in its column in
// kOverviewSampleMarker around the envelope, over the mark of scan `scan`.
Overview DrawSampleOverview(const std::vector<OverviewChannel>& channels, std::int32_t width,
                            std::int32_t scan, OverviewSamples samples, std::int32_t height = 0,
                            std::optional<double> rate = std::nullopt,
                            std::optional<std::int64_t> marked = std::nullopt);

// The form of an axis' times, as the span shown asks: milliseconds below 1 s, seconds
// below 10 minutes, minutes and seconds from then on.
enum class TimeForm { Milliseconds, Seconds, MinutesSeconds };
TimeForm TimeFormFor(double spanSeconds);
// seconds as the form shows it with `decimals` decimals of its smallest unit: "250 ms",
// "12.5 s", "1:02.5".
QString OverviewTimeText(double seconds, TimeForm form, int decimals);

// The rows that bands of kOverviewBandHeight need, with their gaps and axis.
std::int32_t OverviewMinimumHeight(std::size_t bands);

// Writes the picture as a PNG file at `path` through a temporary file, as SaveGraphPicture
// does. Throws Exception "Cannot write <path>: <reason>"; no file is then left at `path`
// unless one was there before, and that one is kept as it was.
void SaveOverviewPicture(const QImage& image, const std::string& path);

} // namespace orvalis
