#include "ChannelLoader.h"

#include "Checked.h"
#include "SeriesNames.h"

#include <algorithm>
#include <limits>

namespace orvalis {

// What ends every drop, whatever loaded it: the note of a drop without channel 0, the
// slider's maximum for a channel, MaxSpan and the graph's height.

std::string MissingSeriesNote(const std::string& channel0)
{
    return "No " + std::string(ExtractFileName(channel0)) + ": a series starts at channel 0";
}

std::int32_t ScanMaxFor(std::size_t count) noexcept
{
    const std::size_t fullScans =
        std::min<std::size_t>(count / kScanLength, std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(fullScans) - 1;
}

void FinishDrop(ChannelStore& store, LoaderHost& host)
{
    std::int32_t maxCount = 0;
    store.MaxSpan = 0;
    for (const TGraphList& list : store.GraphData) {
        if (static_cast<std::int64_t>(list.size()) > maxCount)
            maxCount = static_cast<std::int32_t>(list.size());
        for (const TGraphData& channel : list)
            store.MaxSpan = std::max<std::int32_t>(store.MaxSpan, channel.Span);
    }
    host.RequestRepaint();
    // Strips advance by MaxSpan + B + 8: counting without B would cut off the last ones.
    const std::int32_t pitch = CheckedAdd(CheckedAdd(store.MaxSpan, host.LabelBandHeight()), 8);
    host.SetGraphHeight(CheckedAdd(CheckedMul(maxCount, pitch), 16));
}

} // namespace orvalis
