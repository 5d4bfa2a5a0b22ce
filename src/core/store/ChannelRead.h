#pragma once

#include "ChannelStore.h"
#include "ScanLevels.h"

#include <cstddef>

namespace orvalis {

// What a channel's file gave, for every reader of the store but the painter (statistics,
// export, find, the overview, readouts). A failed or cancelled load leaves Samples sized
// to the line count with zeros past the failing line, the scan being filled holding its
// running maximum in DataSpan and the channel's Baseline and Span unset: none of that is
// data, and none of it is read through here.

// Samples read: those after them are not data.
std::size_t ReadSampleCount(const TGraphData& channel) noexcept;

// Scans that hold a sample read: the scans after them do not exist for a reader.
std::size_t ReadScanCount(const TGraphData& channel) noexcept;

// Leading scans whose records are final: all that hold a sample read once the channel
// is loaded whole, one fewer after a failed load (its last scan was being filled).
std::size_t FinishedScanCount(const TGraphData& channel) noexcept;

// The record of scan k (< ReadScanCount) over the samples of it that were read.
ScanRecord ReadRecord(const TGraphData& channel, std::size_t k) noexcept;

// The smallest and largest sample read; empty when none was.
ScanBounds ReadBounds(const TGraphData& channel) noexcept;

} // namespace orvalis
