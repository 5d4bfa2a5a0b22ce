#include "ScanFind.h"

#include "ChannelRead.h"
#include "ScanPieces.h"

#include <algorithm>
#include <atomic>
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

// The finished records of each channel searched: [0, end).
struct Run {
    const ScanRecord* records = nullptr;
    std::size_t end = 0;
};

// Records between checks of whether an earlier piece (a later one, going back) has
// already found: a piece that cannot win stops soon after.
constexpr std::size_t kChunk = std::size_t{1} << 16;

// The pieces of [first, end) of every run, and which of them found: one that did and
// that wins over another makes the other stop, since its match could not come first.
class PieceSearch {
public:
    PieceSearch(const std::vector<Run>& runs, std::size_t first, std::size_t end, ScanSplit split)
        : runs_(runs)
        , first_(first)
        , end_(end)
        , pieces_(split.Pieces(Work(runs, first, end)))
        , found_(pieces_)
    {
    }

    // The earliest match of every run, the earliest piece with one winning.
    template <class Meets>
    std::optional<std::size_t> Next(Meets meets)
    {
        best_ = pieces_; // none yet
        RunPieces(pieces_, [&](std::size_t i) { found_[i] = FirstIn(i, meets); });
        for (const std::optional<std::size_t>& k : found_)
            if (k)
                return k;
        return std::nullopt;
    }

    // The last match of every run, the last piece with one winning.
    template <class Meets>
    std::optional<std::size_t> Previous(Meets meets)
    {
        best_ = pieces_;
        RunPieces(pieces_, [&](std::size_t i) { found_[i] = LastIn(i, meets); });
        for (std::size_t i = pieces_; i-- > 0;)
            if (found_[i])
                return found_[i];
        return std::nullopt;
    }

private:
    static std::size_t Work(const std::vector<Run>& runs, std::size_t first, std::size_t end)
    {
        std::size_t records = 0;
        for (const Run& run : runs)
            records += std::min(run.end, end) > first ? std::min(run.end, end) - first : 0;
        return records;
    }

    ScanPiece Piece(std::size_t i) const noexcept { return PieceOf(first_, end_, i, pieces_); }

    void Found(std::size_t i, bool earlier) noexcept
    {
        std::size_t best = best_.load(std::memory_order_relaxed);
        while ((best == pieces_ || (earlier ? i < best : i > best)) &&
               !best_.compare_exchange_weak(best, i, std::memory_order_relaxed)) {
        }
    }

    template <class Meets>
    std::optional<std::size_t> FirstIn(std::size_t i, Meets meets)
    {
        const ScanPiece piece = Piece(i);
        std::optional<std::size_t> found;
        for (const Run& run : runs_) {
            // Records past one found already cannot come first.
            const std::size_t end = std::min(run.end, found ? *found : piece.end);
            for (std::size_t k = piece.first; k < end; k += kChunk) {
                const std::size_t best = best_.load(std::memory_order_relaxed);
                if (best != pieces_ && best < i)
                    return std::nullopt;
                if (const auto j = Forward(run.records, k, std::min(end, k + kChunk), meets)) {
                    found = j;
                    Found(i, true);
                    break;
                }
            }
        }
        return found;
    }

    template <class Meets>
    std::optional<std::size_t> LastIn(std::size_t i, Meets meets)
    {
        const ScanPiece piece = Piece(i);
        std::optional<std::size_t> found;
        for (const Run& run : runs_) {
            const std::size_t begin = found ? *found + 1 : piece.first;
            for (std::size_t k = std::min(run.end, piece.end); k > begin;) {
                const std::size_t best = best_.load(std::memory_order_relaxed);
                if (best != pieces_ && best > i)
                    return std::nullopt;
                const std::size_t start = k - begin > kChunk ? k - kChunk : begin;
                if (const auto j = Backward(run.records + start, k - start, meets)) {
                    found = start + *j;
                    Found(i, false);
                    break;
                }
                k = start;
            }
        }
        return found;
    }

    const std::vector<Run>& runs_;
    const std::size_t first_;
    const std::size_t end_;
    const std::size_t pieces_;
    std::vector<std::optional<std::size_t>> found_;
    std::atomic<std::size_t> best_{0}; // the winning piece so far, pieces_ for none
};

} // namespace

// Every channel's finished records are searched over one range of scans, cut into
// pieces for the threads; a failed load's last scan read, which lies past its channel's
// records, counts only where no record comes first (last).
std::optional<std::size_t> FindNextScan(const ChannelStore& store, const FindQuery& query,
                                        std::size_t from, std::size_t last, ScanSplit split)
{
    if (from >= last)
        return std::nullopt;
    std::vector<Run> runs;
    std::optional<std::size_t> after; // the earliest last scan read that is met
    for (const TGraphData* channel : Channels(store, query)) {
        const Searched searched = SearchedScans(*channel, query);
        runs.push_back({channel->Scans.Records(), std::min(searched.finished, last + 1)});
        if (searched.last && *searched.last > from && *searched.last <= last &&
            (!after || *searched.last < *after))
            after = searched.last;
    }
    std::size_t end = 0;
    for (const Run& run : runs)
        end = std::max(end, run.end);
    if (after)
        end = std::min(end, *after);
    if (from + 1 >= end)
        return after;
    PieceSearch search(runs, from + 1, end, split);
    const std::optional<std::size_t> k =
        Dispatch(query, [&](auto meets) { return search.Next(meets); });
    return k ? k : after;
}

std::optional<std::size_t> FindPreviousScan(const ChannelStore& store, const FindQuery& query,
                                            std::size_t from, ScanSplit split)
{
    std::vector<Run> runs;
    std::optional<std::size_t> before; // the latest last scan read that is met
    for (const TGraphData* channel : Channels(store, query)) {
        const Searched searched = SearchedScans(*channel, query);
        runs.push_back({channel->Scans.Records(), std::min(searched.finished, from)});
        if (searched.last && *searched.last < from && (!before || *searched.last > *before))
            before = searched.last;
    }
    const std::size_t begin = before ? *before + 1 : 0;
    std::size_t end = 0;
    for (const Run& run : runs)
        end = std::max(end, run.end);
    if (begin >= end)
        return before;
    PieceSearch search(runs, begin, end, split);
    const std::optional<std::size_t> k =
        Dispatch(query, [&](auto meets) { return search.Previous(meets); });
    return k ? k : before;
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
