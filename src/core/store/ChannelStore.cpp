/*
 * Copies and moves channels so that each scan list stays bound to the samples beside it. Scans is
 * built over its own object's Samples, so the constructors leave it out of their initialiser lists
 * and fill it in the body, once Samples holds its data.
 */
#include "ChannelStore.h"

#include <utility>

namespace orvalis {

TGraphData::TGraphData(const TGraphData& other)
    : Baseline(other.Baseline)
    , Span(other.Span)
    , Samples(other.Samples)
    , Sums(other.Sums)
    , FileName(other.FileName)
    , Levels(other.Levels)
    , SamplesRead(other.SamplesRead)
{
    Scans.CopyFrom(other.Scans);
}

TGraphData::TGraphData(TGraphData&& other) noexcept
    : Baseline(other.Baseline)
    , Span(other.Span)
    , Samples(std::move(other.Samples))
    , Sums(std::move(other.Sums))
    , FileName(std::move(other.FileName))
    , Levels(std::move(other.Levels))
    , SamplesRead(other.SamplesRead)
{
    Scans.MoveFrom(other.Scans);
}

TGraphData& TGraphData::operator=(const TGraphData& other)
{
    // The copy is made in full before the move assignment, so a failed allocation leaves this
    // channel unchanged.
    if (this != &other)
        *this = TGraphData(other);
    return *this;
}

TGraphData& TGraphData::operator=(TGraphData&& other) noexcept
{
    if (this == &other)
        return *this;
    Baseline = other.Baseline;
    Span = other.Span;
    Samples = std::move(other.Samples);
    Scans.MoveFrom(other.Scans);
    Sums = std::move(other.Sums);
    FileName = std::move(other.FileName);
    Levels = std::move(other.Levels);
    SamplesRead = other.SamplesRead;
    return *this;
}

} // namespace orvalis
