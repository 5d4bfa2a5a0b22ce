#pragma once

#include "ChannelLoader.h"
#include "ChannelReader.h"
#include "ChannelStore.h"

#include <cstddef>
#include <cstdint>

namespace orvalis {

// The bounds of some samples.
struct MinMax {
    std::uint16_t min = 65535;
    std::uint16_t max = 0;
};

// While a scan is being filled its DataSpan holds its largest sample.
void FinishScan(ScanRecord& scan) noexcept;

// The record of a scan of got samples, its DataSpan holding their maximum until
// FinishScan.
MinMax FillScan(ScanRecord& scan, const std::uint16_t* samples, std::size_t got) noexcept;

// FillScan, with the scan's sums into sums at k, in one pass over the samples.
MinMax FillScan(ScanRecord& scan, ScanSums& sums, std::size_t k, const std::uint16_t* samples,
                std::size_t got) noexcept;

// Called once a channel's Samples, its scan records from firstScan to the end, and its
// Baseline and Span are up to date again after its samples changed from sample
// 256 * firstScan on (a followed file grew): what is kept beside the scan records is
// brought up to date from firstScan on, never rebuilt whole.
void ScansChangedFrom(TGraphData& channel, std::size_t firstScan);

// The scans of a file the reader converted whole, built where it was converted;
// nothing when there is no memory for them (the turn then goes the long way, where
// the failure has its place).
ConvertedChannel ConvertAhead(ChannelReader& reader);

} // namespace orvalis
