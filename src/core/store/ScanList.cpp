/*
 * Presents each scan as its own record plus a view into one long array of values, without copying
 * samples. The array is the channel's own or an earlier one kept here, so a view lasts only as
 * long as that array's storage.
 */
#include "ScanList.h"

#include <utility>

namespace orvalis {

std::array<std::uint16_t, kScanLength> ScanValues::Copy() const noexcept
{
    std::array<std::uint16_t, kScanLength> values{};
    for (std::size_t p = 0; p < count_; ++p)
        values[p] = first_[p];
    return values;
}

bool ScanValues::operator==(const ScanValues& other) const noexcept
{
    return Copy() == other.Copy();
}

TScanData ScanList::operator[](std::size_t k) const noexcept
{
    const ScanRecord& record = records_[k];
    const BigVector<std::uint16_t>& source = Source();
    const std::size_t first = k * kScanLength;
    // With 600 samples, scan 2 starts at 512 and has 88 values.
    const std::size_t count = first < source.size() ? source.size() - first : 0;
    return TScanData{record.Baseline, record.DataSpan,
                     ScanValues(count > 0 ? source.data() + first : nullptr, count)};
}

void ScanList::KeepValues(BigVector<std::uint16_t>&& values) noexcept
{
    kept_ = std::move(values);
    keeping_ = true;
}

void ScanList::Assign(BigVector<ScanRecord>&& records) noexcept
{
    records_ = std::move(records);
    FollowSamples();
}

void ScanList::FollowSamples() noexcept
{
    keeping_ = false;
    // The swap gives the memory up; clear would keep the capacity.
    BigVector<std::uint16_t>().swap(kept_);
}

void ScanList::CopyFrom(const ScanList& other)
{
    // samples_ is left alone, so this list stays bound to its own channel.
    records_ = other.records_;
    kept_ = other.kept_;
    keeping_ = other.keeping_;
}

void ScanList::MoveFrom(ScanList& other) noexcept
{
    records_ = std::move(other.records_);
    kept_ = std::move(other.kept_);
    keeping_ = other.keeping_;
    other.records_.clear();
    other.FollowSamples();
}

} // namespace orvalis
