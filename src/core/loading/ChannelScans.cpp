/*
 * Cuts a channel's samples into scans and measures each scan's bounds and sums. A record passes
 * through two stages: FillScan leaves the largest sample in DataSpan, then FinishScan turns it
 * into a span, once per record. ConvertAhead takes a whole converted file through both, and
 * ScansChangedFrom renews what is derived from the records of a channel that grew.
 */
#include "ChannelScans.h"

#include <algorithm>
#include <new>

namespace orvalis {

namespace {

MinMax SampleBounds(const std::uint16_t* samples, std::size_t count) noexcept
{
    // Starts inverted, so the first sample sets both bounds; without samples it is returned as
    // 65535 and 0.
    MinMax bounds;
    for (std::size_t i = 0; i < count; ++i) {
        bounds.min = std::min(bounds.min, samples[i]);
        bounds.max = std::max(bounds.max, samples[i]);
    }
    return bounds;
}

} // namespace

void FinishScan(ScanRecord& scan) noexcept
{
    // Samples from 100 to 130 leave 130 here, which becomes 30; a second call would subtract the
    // baseline again.
    scan.DataSpan = static_cast<std::uint16_t>(scan.DataSpan - scan.Baseline);
}

MinMax FillScan(ScanRecord& scan, const std::uint16_t* samples, std::size_t got) noexcept
{
    const MinMax bounds = SampleBounds(samples, got);
    scan.Baseline = bounds.min;
    scan.DataSpan = bounds.max;
    return bounds;
}

MinMax FillScan(ScanRecord& scan, ScanSums& sums, std::size_t k, const std::uint16_t* samples,
                std::size_t got) noexcept
{
    const ScanMeasure m = MeasureScan(samples, got);
    scan.Baseline = m.min;
    scan.DataSpan = m.max;
    sums.Set(k, m.sum);
    return {m.min, m.max};
}

void ScansChangedFrom(TGraphData& channel, std::size_t firstScan)
{
    channel.Levels.RefreshFrom(channel.Scans, firstScan);
    channel.Sums.Update(channel.Samples, channel.Scans.size(), firstScan);
}

ConvertedChannel ConvertAhead(ChannelReader& reader)
{
    ConvertedChannel c;
    if (!reader.ConvertedAll())
        return c;
    // Both allocations come before TakeSamples, so a failure returns empty Samples while the
    // reader still holds its own.
    try {
        c.Scans.resize((reader.ConvertedCount() + kScanLength - 1) / kScanLength);
        c.Sums.Reset(c.Scans.size());
    } catch (const std::bad_alloc&) {
        return c;
    }
    c.Samples = reader.TakeSamples();
    const std::size_t count = c.Samples.size();
    MinMax all;
    for (std::size_t k = 0; k < c.Scans.size(); ++k) {
        const std::size_t first = k * kScanLength;
        // The last scan may be short: 600 samples make three scans, the last of 88.
        const std::size_t got = std::min<std::size_t>(kScanLength, count - first);
        const MinMax bounds = FillScan(c.Scans[k], c.Sums, k, c.Samples.data() + first, got);
        FinishScan(c.Scans[k]);
        all.min = std::min(all.min, bounds.min);
        all.max = std::max(all.max, bounds.max);
    }
    c.Sums.Cover(c.Scans.size());
    c.Minimum = all.min;
    c.Maximum = all.max;
    return c;
}

} // namespace orvalis
