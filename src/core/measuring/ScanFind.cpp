#include "ScanFind.h"

#include "ChannelRead.h"

#include <algorithm>
#include <vector>

namespace orvalis {

namespace {

// Records are tested a block at a time without a branch, so the compiler can use vector
// compares; only a block that holds a match is looked at one record at a time.
constexpr std::size_t kBlock = 64;

template <class Meets>
std::optional<std::size_t> Forward(const ScanRecord* records, std::size_t begin, std::size_t end,
                                   Meets meets)
{
    std::size_t k = begin;
    while (k < end) {
        const std::size_t stop = std::min(end, k + kBlock);
        bool any = false;
        for (std::size_t j = k; j < stop; ++j)
            any |= meets(records[j]);
        if (any)
            for (std::size_t j = k; j < stop; ++j)
                if (meets(records[j]))
                    return j;
        k = stop;
    }
    return std::nullopt;
}

template <class Meets>
std::optional<std::size_t> Backward(const ScanRecord* records, std::size_t end, Meets meets)
{
    std::size_t k = end;
    while (k > 0) {
        const std::size_t start = k > kBlock ? k - kBlock : 0;
        bool any = false;
        for (std::size_t j = start; j < k; ++j)
            any |= meets(records[j]);
        if (any)
            for (std::size_t j = k; j-- > start;)
                if (meets(records[j]))
                    return j;
        k = start;
    }
    return std::nullopt;
}

// The channels the query names: one, or every channel of the store.
std::vector<const TGraphData*> Channels(const ChannelStore& store, const FindQuery& query)
{
    std::vector<const TGraphData*> channels;
    if (query.anyChannel) {
        for (const TGraphList& list : store.GraphData)
            for (const TGraphData& channel : list)
                channels.push_back(&channel);
    } else if (query.range >= 0 && query.range < kRangeCount) {
        const TGraphList& list = store.GraphData[static_cast<std::size_t>(query.range)];
        if (query.channel < list.size())
            channels.push_back(&list[query.channel]);
    }
    return channels;
}

template <class Search>
std::optional<std::size_t> Dispatch(const FindQuery& query, Search search)
{
    const std::int32_t x = query.value;
    if (query.condition == FindQuery::Condition::Above)
        return search([x](const ScanRecord& r) {
            return std::int32_t{r.Baseline} + std::int32_t{r.DataSpan} > x;
        });
    return search([x](const ScanRecord& r) { return std::int32_t{r.Baseline} < x; });
}

// A failed load's last scan read is tested from the samples read, apart from the
// finished records: its record holds a running maximum, and no scan after it exists.
bool Meets(const FindQuery& query, const ScanRecord& record)
{
    return Dispatch(query,
                    [&](auto meets) {
                        return meets(record) ? std::optional<std::size_t>(0) : std::nullopt;
                    })
        .has_value();
}

struct Searched {
    std::size_t finished;            // records searched as they stand
    std::optional<std::size_t> last; // the scan after them, when it holds samples read
};

Searched SearchedScans(const TGraphData& channel, const FindQuery& query)
{
    const std::size_t finished = FinishedScanCount(channel);
    if (ReadScanCount(channel) == finished || !Meets(query, ReadRecord(channel, finished)))
        return {finished, std::nullopt};
    return {finished, finished};
}

} // namespace

std::optional<std::size_t> FindNextScan(const ChannelStore& store, const FindQuery& query,
                                        std::size_t from, std::size_t last)
{
    std::optional<std::size_t> found;
    if (from >= last)
        return found;
    for (const TGraphData* channel : Channels(store, query)) {
        const Searched searched = SearchedScans(*channel, query);
        // Scans past one found already cannot come first.
        const std::size_t end = std::min(searched.finished, (found ? *found : last) + 1);
        std::optional<std::size_t> k;
        if (from + 1 < end)
            k = Dispatch(query, [&](auto meets) {
                return Forward(channel->Scans.Records(), from + 1, end, meets);
            });
        if (!k && searched.last && *searched.last > from && *searched.last <= last)
            k = searched.last;
        if (k && (!found || *k < *found))
            found = k;
    }
    return found;
}

std::optional<std::size_t> FindPreviousScan(const ChannelStore& store, const FindQuery& query,
                                            std::size_t from)
{
    std::optional<std::size_t> found;
    for (const TGraphData* channel : Channels(store, query)) {
        const Searched searched = SearchedScans(*channel, query);
        const std::size_t begin = found ? *found + 1 : 0;
        if (searched.last && *searched.last < from && *searched.last >= begin) {
            found = searched.last;
            continue;
        }
        const std::size_t end = std::min(searched.finished, from);
        if (end <= begin)
            continue;
        const std::optional<std::size_t> k = Dispatch(query, [&](auto meets) {
            return Backward(channel->Scans.Records() + begin, end - begin, meets);
        });
        if (k)
            found = begin + *k;
    }
    return found;
}

FindQuery CalibratedQuery(std::int32_t range, std::size_t channel, FindQuery::Condition condition,
                          double threshold, const Calibration& calibration)
{
    const bool above = condition == FindQuery::Condition::Above;
    const bool rising = calibration.gain > 0;
    // The samples sought form the counts from some k up (or below some k), as the values
    // are monotonic in raw: k is the first count past the threshold's side.
    const auto past = [&](std::int32_t raw) {
        const double value = calibration.Value(raw);
        if (rising)
            return above ? value > threshold : value >= threshold;
        return above ? value <= threshold : value < threshold;
    };
    std::int32_t low = 0;
    std::int32_t high = 65536;
    while (low < high) {
        const std::int32_t mid = low + (high - low) / 2;
        if (past(mid))
            high = mid;
        else
            low = mid + 1;
    }
    // Rising and above, or falling and below: raw k and up, i.e. above k - 1.
    const bool rawAbove = rising == above;
    return {false, range, channel,
            rawAbove ? FindQuery::Condition::Above : FindQuery::Condition::Below,
            rawAbove ? low - 1 : low};
}

} // namespace orvalis
