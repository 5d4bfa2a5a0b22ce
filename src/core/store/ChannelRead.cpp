/*
 * Keeps readers to the samples a channel's file gave. The counts build on one another: samples
 * read, scans holding any of them, scans whose records are final. ReadRecord and ReadBounds use
 * the last to choose between stored values and measuring the samples again.
 */
#include "ChannelRead.h"

#include "ScanSums.h"

#include <algorithm>

namespace orvalis {

namespace {

bool LoadedWhole(const TGraphData& channel) noexcept
{
    return channel.SamplesRead >= channel.Samples.size();
}

} // namespace

std::size_t ReadSampleCount(const TGraphData& channel) noexcept
{
    // SamplesRead defaults to the largest size_t, so a channel made whole yields its full size.
    return std::min(channel.SamplesRead, channel.Samples.size());
}

std::size_t ReadScanCount(const TGraphData& channel) noexcept
{
    const std::size_t read = ReadSampleCount(channel);
    // Rounds up so a partly read scan counts: 600 samples at 256 a scan give 3.
    return std::min(channel.Scans.size(), (read + kScanLength - 1) / kScanLength);
}

std::size_t FinishedScanCount(const TGraphData& channel) noexcept
{
    const std::size_t scans = ReadScanCount(channel);
    // The zero test keeps the subtraction from wrapping.
    return LoadedWhole(channel) || scans == 0 ? scans : scans - 1;
}

ScanRecord ReadRecord(const TGraphData& channel, std::size_t k) noexcept
{
    if (k < FinishedScanCount(channel))
        return channel.Scans.Records()[k];
    const std::size_t first = k * kScanLength;
    const std::size_t read = ReadSampleCount(channel);
    if (first >= read)
        return {};
    // With 600 samples read, scan 2 starts at 512 and is measured over 88, leaving out the zeros
    // after them.
    const std::size_t count = std::min<std::size_t>(kScanLength, read - first);
    const ScanMeasure measure = MeasureScan(channel.Samples.data() + first, count);
    return {measure.min, static_cast<std::uint16_t>(measure.max - measure.min)};
}

ScanBounds ReadBounds(const TGraphData& channel) noexcept
{
    const std::size_t scans = ReadScanCount(channel);
    if (scans == 0)
        return {};
    if (LoadedWhole(channel))
        return {channel.Baseline, static_cast<std::uint16_t>(channel.Baseline + channel.Span)};
    const std::size_t finished = FinishedScanCount(channel);
    // The pyramid answers for the final scans only; the last one is measured and merged in below.
    ScanBounds bounds = channel.Levels.Bounds(channel.Scans.Records(), finished, 0, finished);
    const ScanRecord last = ReadRecord(channel, scans - 1);
    bounds.Add({last.Baseline, static_cast<std::uint16_t>(last.Baseline + last.DataSpan)});
    return bounds;
}

} // namespace orvalis
