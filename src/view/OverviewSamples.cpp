/*
 * Maps samples to envelope columns and back, and uses that mapping to fill, paint, mark and name
 * the columns of a picture of samples. FirstSample rounds up where SampleColumn rounds down, so a
 * column covers several samples, one or none, and one that covers none joins its two neighbours.
 * SampleColumns takes bounds and end values from the channel, and the tips read both later.
 * MarkSample decides by the colours already in the image, so the envelope and the points have to
 * be painted before it runs.
 */
#include "OverviewSamples.h"

#include "RangeUnits.h"

#include <algorithm>

namespace orvalis {

namespace {

// An empty range would come back as 65535 and 0, smallest above largest; SampleBounds passes at
// least one sample each time.
ScanBounds SamplesBounds(const std::uint16_t* samples, std::int64_t first, std::int64_t end)
{
    // Two plain reductions, which the compiler writes as vector code.
    std::uint16_t lo = 65535;
    std::uint16_t hi = 0;
    for (std::int64_t i = first; i < end; ++i) {
        lo = std::min(lo, samples[i]);
        hi = std::max(hi, samples[i]);
    }
    return {lo, hi};
}

constexpr std::int32_t kPointFromColumns = 4; // columns a sample from which points show
constexpr std::int32_t kPointSize = 3;

} // namespace

bool ShowsSamplePoints(const Overview& overview)
{
    // With 1000 columns, points show for up to 250 samples.
    return overview.samples &&
           std::int64_t(overview.columns) >=
               kPointFromColumns * (overview.samples->end - overview.samples->first);
}

// A point is kPointSize square.
void DrawSamplePoints(QImage& image, const Overview& overview, const OverviewBand& band,
                      const OverviewChannel& channel)
{
    const OverviewSamples shown = *overview.samples;
    // Samples past readSamples are zeros the file never gave, so they get no point.
    const std::int64_t end = std::min<std::int64_t>(shown.end, std::int64_t(channel.readSamples));
    for (std::int64_t s = shown.first; s < end; ++s) {
        const std::int32_t x = overview.SampleColumn(s);
        const std::int32_t y = band.RowOf(channel.samples[s]);
        // Clipped to the envelope and the band: a point in column 0 is two columns wide, and none
        // spills into the names, a gap or a neighbouring band.
        const std::int32_t x0 = std::max(x - kPointSize / 2, 0);
        const std::int32_t x1 = std::min(x + kPointSize / 2, overview.columns - 1);
        const std::int32_t y0 = std::max(y - kPointSize / 2, band.top);
        const std::int32_t y1 = std::min(y + kPointSize / 2, band.top + band.height - 1);
        for (std::int32_t r = y0; r <= y1; ++r) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(r)) + overview.left;
            std::fill(row + x0, row + x1 + 1, kOverviewSamplePoint);
        }
    }
}

void MarkSample(Overview& overview, std::optional<std::int64_t> marked)
{
    if (!overview.samples || !marked || *marked < overview.samples->first ||
        *marked >= overview.samples->end)
        return;
    const std::int32_t x = overview.left + overview.SampleColumn(*marked);
    for (std::int32_t y = 0; y < overview.axisTop; ++y) {
        QRgb& pixel = reinterpret_cast<QRgb*>(overview.image.scanLine(y))[x];
        // Pixels of other colours, the scan marker's among them, are overwritten.
        if (pixel != kOverviewEnvelope && pixel != kOverviewSamplePoint)
            pixel = kOverviewSampleMarker;
    }
}

void SampleColumns(const Overview& overview, const OverviewChannel& channel, OverviewBand& band)
{
    // New entries are zero pairs, and columns without read samples keep them, so values mean
    // something only where the bounds are not empty.
    band.values.resize(band.envelope.size());
    const auto read = std::int64_t(channel.readSamples);
    for (std::int32_t c = 0; c < overview.columns; ++c) {
        const std::int64_t first = overview.FirstSample(c);
        const std::int64_t end = overview.EndSample(c);
        ScanBounds& bounds = band.envelope[std::size_t(c)];
        if (first < end) {
            bounds = channel.SampleBounds(first, end);
            // Bounds that are not empty imply first < read, so both indexes below hold read
            // samples even where the column runs past the last one.
            if (!bounds.Empty())
                band.values[std::size_t(c)] = {channel.samples[first],
                                               channel.samples[std::min(end, read) - 1]};
        } else if (first > 0 && first < read) { // joins the samples either side
            bounds = channel.SampleBounds(first - 1, first + 1);
            band.values[std::size_t(c)] = {channel.samples[first - 1], channel.samples[first]};
        }
    }
}

QString SamplesText(std::int64_t first, std::int64_t end, const std::optional<double>& rate)
{
    // Dereferences the rate, so it is called only in the branches that have tested it.
    const auto time = [&](std::int64_t s) {
        return QString::fromStdString(SampleTimeText(std::uint64_t(s), *rate));
    };
    if (first == end) // between two samples
        return QStringLiteral("Samples %1 and %2").arg(first - 1).arg(first) +
               (rate ? QStringLiteral(", %1 to %2").arg(time(first - 1), time(first)) : QString());
    if (end - first == 1)
        return QStringLiteral("Sample %1").arg(first) +
               (rate ? QStringLiteral(", %1").arg(time(first)) : QString());
    // From its first sample to the start of the sample after, as a column of scans.
    return QStringLiteral("Samples %1 to %2").arg(first).arg(end - 1) +
           (rate ? QStringLiteral(", %1 to %2").arg(time(first), time(end)) : QString());
}

ScanBounds OverviewChannel::SampleBounds(std::int64_t first, std::int64_t end) const noexcept
{
    end = std::min(end, std::int64_t(readSamples));
    if (first < 0 || end <= first || !samples)
        return {};
    // If L were 100, samples 150 to 419 would give wholeFrom 2 and wholeTo 4: Bounds answers scans
    // 2 and 3, and the loops read only 150 to 199 and 400 to 419.
    constexpr auto L = std::int64_t(kScanLength);
    const std::int64_t wholeFrom = (first + L - 1) / L;
    const std::int64_t wholeTo = end / L; // every scan before it read whole
    if (wholeFrom >= wholeTo)
        return SamplesBounds(samples, first, end);
    ScanBounds bounds = Bounds(wholeFrom, wholeTo);
    if (first < wholeFrom * L)
        bounds.Add(SamplesBounds(samples, first, wholeFrom * L));
    if (wholeTo * L < end)
        bounds.Add(SamplesBounds(samples, wholeTo * L, end));
    return bounds;
}

double Overview::SamplesPerColumn() const
{
    return samples && columns > 0 ? double(samples->end - samples->first) / columns : 0;
}

std::int64_t Overview::FirstSample(std::int32_t c) const
{
    // The samples s whose column floor((s - first) * columns / shown) is c.
    const std::int64_t shown = samples->end - samples->first;
    // Adding columns - 1 makes the division round up. For 3 samples in 10 columns, column 3 gives
    // (9 + 9) / 10 = 1 and column 4 gives (12 + 9) / 10 = 2, so column 3 covers sample 1 alone.
    return samples->first + (std::int64_t(c) * shown + columns - 1) / columns;
}

std::int64_t Overview::EndSample(std::int32_t c) const
{
    // Sharing the border with the next column leaves no gap or overlap, and the last column ends
    // exactly at samples->end.
    return FirstSample(c + 1);
}

std::int32_t Overview::SampleColumn(std::int64_t s) const
{
    const std::int64_t shown = samples->end - samples->first;
    if (shown <= 0 || s <= samples->first)
        return 0;
    return std::int32_t(
        std::min<std::int64_t>((s - samples->first) * columns / shown, columns - 1));
}

std::int64_t Overview::SampleAt(std::int32_t x) const
{
    const std::int32_t c = ColumnAt(x);
    if (!samples)
        return FirstScan(c) * kScanLength;
    if (samples->end <= samples->first)
        return 0;
    const std::int64_t first = FirstSample(c);
    if (first < EndSample(c) || first == samples->first)
        return first;
    // Between samples first - 1 and first: the nearer, the earlier at a tie.
    const std::int64_t shown = samples->end - samples->first;
    // Worked out without SampleColumn, whose clamp would pull a sample at samples->end back into
    // the last column. For 3 samples in 10 columns, column 5 lies 1 before sample 2 and 2 after
    // sample 1, so it picks sample 2.
    const std::int64_t after = (first - samples->first) * columns / shown - c;
    const std::int64_t before = c - SampleColumn(first - 1);
    // In the columns after the last sample shown, first equals samples->end, so the result is held
    // to the view.
    return std::min(after < before ? first : first - 1, samples->end - 1);
}

} // namespace orvalis
