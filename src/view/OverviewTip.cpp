/*
 * Builds the tip for a mouse position from what the picture already holds: BandAt and ColumnAt
 * turn the position into a band and a column, whose stored bounds and values supply the numbers.
 * No channel data is read, so a tip does not depend on the store. A picture of samples and one of
 * scans take separate paths, and outside the bands only the position along the log is told.
 */
#include "Overview.h"

#include "OverviewSamples.h"

#include "RangeUnits.h"

#include <algorithm>

namespace orvalis {

namespace {

// Indexed by a band's range, which must therefore be 0, 1 or 2.
const char* const kRangeNames[] = {"Range A", "Range B", "Mixed Range"};

QString ScansText(std::int64_t first, std::int64_t last)
{
    return first == last ? QStringLiteral("Scan %1").arg(first)
                         : QStringLiteral("Scans %1 to %2").arg(first).arg(last);
}

} // namespace

QString Overview::TipAt(std::int32_t x, std::int32_t y) const
{
    const std::int32_t b = BandAt(y);
    QString channel;
    if (b >= 0) {
        const OverviewBand& band = bands[std::size_t(b)];
        // The arg overload with two strings replaces both places in one pass, so a "%2" inside a
        // file name stays as it is.
        channel = QStringLiteral("%1 (%2)").arg(QString::fromStdString(band.fileName),
                                                QLatin1String(kRangeNames[band.range]));
    }
    // Over the names the channel alone is told; with no band there either, the tip is an empty
    // string.
    if (x < left || scans == 0)
        return channel;
    const std::int32_t c = ColumnAt(x);
    if (samples) {
        const std::int64_t first = FirstSample(c);
        const std::int64_t end = EndSample(c);
        const QString shown = SamplesText(first, end, rate);
        if (b < 0)
            return shown;
        const OverviewBand& band = bands[std::size_t(b)];
        const ScanBounds& bounds = band.envelope[std::size_t(c)];
        if (bounds.Empty())
            return channel + '\n' + shown + QStringLiteral(": past its last sample");
        // Read only after the test for empty bounds, since SampleColumns leaves zeros where
        // nothing was read.
        const auto [from, to] = band.values[std::size_t(c)];
        if (first == end)
            return channel + '\n' + shown + QStringLiteral("\nValues %1 and %2").arg(from).arg(to);
        if (end - first == 1)
            return channel + '\n' + shown + QStringLiteral("\nValue %1").arg(from);
        return channel + '\n' + shown +
               QStringLiteral("\nSmallest %1, largest %2").arg(bounds.min).arg(bounds.max);
    }
    // ScansText takes an inclusive last scan, hence the - 1 on a half-open end that is held to the
    // view.
    QString shown = ScansText(FirstScan(c), std::min(EndScan(c), endScan) - 1);
    if (rate)
        // From the first sample of its first scan to the start of the scan after.
        shown += QStringLiteral(", %1 to %2")
                     .arg(QString::fromStdString(
                              SampleTimeText(std::uint64_t(FirstScan(c)) * kScanLength, *rate)),
                          QString::fromStdString(SampleTimeText(
                              std::uint64_t(std::min(EndScan(c), endScan)) * kScanLength, *rate)));
    if (b < 0)
        return shown;
    const ScanBounds& bounds = bands[std::size_t(b)].envelope[std::size_t(c)];
    if (bounds.Empty())
        return channel + '\n' + shown + QStringLiteral(": past its last scan");
    // Here arg applies to the literal alone, so percent signs in the channel's name are not taken
    // for places to fill.
    return channel + '\n' + shown +
           QStringLiteral("\nSmallest %1, largest %2").arg(bounds.min).arg(bounds.max);
}

} // namespace orvalis
