/*
 * Holds two optional scan numbers and turns them into one ordered span. The setters raise a
 * negative scan to 0, store it as given otherwise and signal the change; the order is settled only
 * when the span or its description is asked for.
 */
#include "ScanMarks.h"

#include <algorithm>

namespace orvalis {

void ScanMarks::SetFirst(std::int32_t scan)
{
    first_ = std::max(scan, 0);
    emit Changed();
}

void ScanMarks::SetLast(std::int32_t scan)
{
    last_ = std::max(scan, 0);
    emit Changed();
}

void ScanMarks::SetSpan(std::int32_t first, std::int32_t last)
{
    first_ = std::max(first, 0);
    last_ = std::max(last, 0);
    emit Changed();
}

void ScanMarks::Clear()
{
    // Clearing when no mark is set sends no signal.
    if (!first_ && !last_)
        return;
    first_.reset();
    last_.reset();
    emit Changed();
}

std::optional<ScanSpan> ScanMarks::Span() const
{
    if (!first_ && !last_)
        return std::nullopt;
    ScanSpan span;
    if (first_)
        span.first = static_cast<std::size_t>(*first_);
    if (last_)
        span.last = static_cast<std::size_t>(*last_);
    // Marks set as first 9 and last 4 give the span 4 to 9; the marks themselves stay as they were
    // set.
    if (span.first > span.last)
        std::swap(span.first, span.last);
    return span;
}

QString ScanMarks::Description() const
{
    // The lower scan first, whichever mark was set to it.
    if (first_ && last_)
        return QStringLiteral("Marks: first scan %1, last scan %2")
            .arg(std::min(*first_, *last_))
            .arg(std::max(*first_, *last_));
    if (first_)
        return QStringLiteral("Marks: first scan %1").arg(*first_);
    if (last_)
        return QStringLiteral("Marks: last scan %1").arg(*last_);
    return {};
}

} // namespace orvalis
