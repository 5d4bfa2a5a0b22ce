#pragma once

#include "ChannelStore.h"
#include "RangeUnits.h"
#include "ScanPieces.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvalis {

// What Find looks for: a scan of one channel (or of any) holding a sample above or
// below a value.
struct FindQuery {
    enum class Condition { Above, Below };
    bool anyChannel = true;
    std::int32_t range = 0;  // without anyChannel: 0 "Range A", 1 "Range B", 2 "Mixed Range"
    std::size_t channel = 0; // its channel number
    Condition condition = Condition::Above;
    std::int32_t value = 0;
};

// The query on counts that finds exactly the samples of a calibrated channel whose value,
// calibration.Value(raw), lies above (below) threshold in its unit: the raw threshold is
// (threshold - offset) / gain rounded down for above and up for below, the other way
// round with a negative gain (which also turns above into below), and settled on the
// values as computed, so a sample equal to the threshold is never found.
FindQuery CalibratedQuery(std::int32_t range, std::size_t channel, FindQuery::Condition condition,
                          double threshold, const Calibration& calibration);

// The first scan after `from` and at most `last` where the query is met, from the scan
// records alone: a scan holds a sample above X exactly when Baseline + DataSpan > X, and
// one below X when Baseline < X. A query naming a channel the store lacks finds none.
// Split over threads as `split` says, with the same scan found on any number of them.
std::optional<std::size_t> FindNextScan(const ChannelStore& store, const FindQuery& query,
                                        std::size_t from, std::size_t last,
                                        ScanSplit split = ScanSplit::Usable());
// The last scan before `from` where it is met.
std::optional<std::size_t> FindPreviousScan(const ChannelStore& store, const FindQuery& query,
                                            std::size_t from,
                                            ScanSplit split = ScanSplit::Usable());

} // namespace orvalis
