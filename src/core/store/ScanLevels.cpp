#include "ScanLevels.h"

#include "ScanPieces.h"

#include <algorithm>
#include <new>

namespace orvalis {

namespace {

ScanBounds EntryBounds(const ScanBounds* level, std::size_t first, std::size_t end) noexcept
{
    ScanBounds bounds;
    for (std::size_t i = first; i < end; ++i)
        bounds.Add(level[i]);
    return bounds;
}

// Entries [first, end) of a level from the one below, or from the records.
void FillFromEntries(ScanBounds* out, const ScanBounds* below, std::size_t first,
                     std::size_t end) noexcept
{
    for (std::size_t i = first; i < end; ++i)
        out[i] = EntryBounds(below, i * ScanLevels::kFactor, (i + 1) * ScanLevels::kFactor);
}

void FillFromRecords(ScanBounds* out, const ScanRecord* records, std::size_t first,
                     std::size_t end) noexcept
{
    for (std::size_t i = first; i < end; ++i)
        out[i] = RecordBounds(records, i * ScanLevels::kFactor, (i + 1) * ScanLevels::kFactor);
}

} // namespace

ScanBounds RecordBounds(const ScanRecord* records, std::size_t first, std::size_t end) noexcept
{
    // Two plain reductions in signed 16 bits (the sign bit flipped keeps the order), which
    // SSE2 has instructions for: unsigned ones it would have to emulate.
    constexpr std::uint16_t kFlip = 0x8000;
    auto lo = std::int16_t(0x7FFF);
    auto hi = std::int16_t(-0x8000);
    for (std::size_t k = first; k < end; ++k) {
        const std::uint16_t base = records[k].Baseline;
        const auto top = static_cast<std::uint16_t>(base + records[k].DataSpan);
        const auto b = static_cast<std::int16_t>(base ^ kFlip);
        const auto t = static_cast<std::int16_t>(top ^ kFlip);
        lo = b < lo ? b : lo;
        hi = t > hi ? t : hi;
    }
    if (first >= end)
        return {};
    return {static_cast<std::uint16_t>(static_cast<std::uint16_t>(lo) ^ kFlip),
            static_cast<std::uint16_t>(static_cast<std::uint16_t>(hi) ^ kFlip)};
}

std::size_t ScanLevels::Bytes() const noexcept
{
    std::size_t bytes = 0;
    for (const std::vector<ScanBounds>& level : levels_)
        bytes += level.size() * sizeof(ScanBounds);
    return bytes;
}

void ScanLevels::Truncate(std::size_t k) noexcept
{
    if (k >= covered_)
        return;
    covered_ = k;
    std::size_t group = kFactor;
    for (std::vector<ScanBounds>& level : levels_) {
        level.resize(std::min(level.size(), k / group));
        group *= kFactor;
    }
    while (!levels_.empty() && levels_.back().empty())
        levels_.pop_back();
}

void ScanLevels::Update(const ScanRecord* records, std::size_t count, ScanSplit split)
{
    if (count <= covered_)
        return;
    // The levels stay those of the first covered_ scans until every level is extended.
    const std::size_t from = covered_;
    std::size_t group = kFactor;
    std::size_t below = count; // entries of the level below (the records at first)
    for (std::size_t l = 0; below / kFactor > 0; ++l, group *= kFactor) {
        if (l == levels_.size())
            levels_.emplace_back();
        std::vector<ScanBounds>& level = levels_[l];
        const std::size_t wanted = count / group;
        const std::size_t start = std::min(level.size(), from / group);
        level.resize(wanted);
        // Each entry stands alone, so the pieces give what one pass gives.
        const std::size_t pieces = split.Pieces((wanted - start) * kFactor);
        ScanBounds* const out = level.data();
        const ScanBounds* const fromBelow = l == 0 ? nullptr : levels_[l - 1].data();
        RunPieces(pieces, [=](std::size_t p) {
            const ScanPiece piece = PieceOf(start, wanted, p, pieces);
            if (fromBelow)
                FillFromEntries(out, fromBelow, piece.first, piece.end);
            else
                FillFromRecords(out, records, piece.first, piece.end);
        });
        below = wanted;
    }
    covered_ = count;
}

void ScanLevels::RefreshFrom(const ScanList& scans, std::size_t k) noexcept
{
    Truncate(k);
    try {
        Update(scans.Records(), scans.size());
    } catch (const std::bad_alloc&) {
    }
}

ScanBounds ScanLevels::Bounds(const ScanRecord* records, std::size_t count, std::size_t first,
                              std::size_t end) const noexcept
{
    end = std::min(end, count);
    if (first >= end)
        return {};
    // Scans past what the levels cover are read from the records.
    const std::size_t split = std::clamp(std::min(covered_, count), first, end);
    ScanBounds bounds = RecordBounds(records, split, end);
    // A short run is read as it stands: the records go faster than the climb.
    if (split - first < 4 * kFactor || levels_.empty()) {
        bounds.Add(RecordBounds(records, first, split));
        return bounds;
    }
    // Going up a level while whole groups lie inside: the ragged ends at each level.
    std::size_t lo = first;
    std::size_t hi = split;
    for (std::size_t l = 0; lo < hi; ++l) {
        const std::size_t up = (lo + kFactor - 1) / kFactor;
        const std::size_t down = hi / kFactor;
        const bool climb = l < levels_.size() && up < down;
        const std::size_t headEnd = climb ? up * kFactor : hi;
        const std::size_t tailFirst = climb ? down * kFactor : hi;
        if (l == 0) {
            bounds.Add(RecordBounds(records, lo, headEnd));
            bounds.Add(RecordBounds(records, tailFirst, hi));
        } else {
            bounds.Add(EntryBounds(levels_[l - 1].data(), lo, headEnd));
            bounds.Add(EntryBounds(levels_[l - 1].data(), tailFirst, hi));
        }
        if (!climb)
            break;
        lo = up;
        hi = down;
    }
    return bounds;
}

} // namespace orvalis
