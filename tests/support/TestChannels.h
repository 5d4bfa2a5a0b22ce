#pragma once

#include "ChannelStore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvalis::test {

// A completely loaded channel, as the loader leaves it.
inline TGraphData Channel(const std::string& fileName, const std::vector<std::uint16_t>& samples)
{
    TGraphData c;
    c.FileName = fileName;
    c.Samples.assign(samples.begin(), samples.end());
    c.Scans.resize((samples.size() + kScanLength - 1) / kScanLength);
    for (std::size_t k = 0; k < c.Scans.size(); ++k) {
        ScanRecord& s = c.Scans.Record(k);
        const std::size_t first = k * kScanLength;
        const std::size_t last = std::min(samples.size(), first + kScanLength);
        const auto [lo, hi] = std::minmax_element(samples.begin() + first, samples.begin() + last);
        s.Baseline = *lo;
        s.DataSpan = static_cast<std::uint16_t>(*hi - *lo);
    }
    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    c.Baseline = *lo;
    c.Span = static_cast<std::uint16_t>(*hi - *lo);
    c.Levels.RefreshFrom(c.Scans, 0);
    return c;
}

// n samples: a ramp over `span` values with a per-scan offset, so scans differ.
inline std::vector<std::uint16_t> Wave(std::size_t n, int span, int base = 1000)
{
    std::vector<std::uint16_t> v(n);
    for (std::size_t j = 0; j < n; ++j)
        v[j] = static_cast<std::uint16_t>(base +
                                          int((j * 37 + (j / 256) * 11) % std::size_t(span + 1)));
    return v;
}

inline void UpdateMaxSpan(ChannelStore& store)
{
    store.MaxSpan = 0;
    for (const TGraphList& list : store.GraphData)
        for (const TGraphData& c : list)
            store.MaxSpan = std::max<std::int32_t>(store.MaxSpan, c.Span);
}

// count values from start, step apart, wrapped to 16 bits.
inline std::vector<int> Ramp(int count, int start = 0, int step = 1)
{
    std::vector<int> values(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j)
        values[static_cast<std::size_t>(j)] = (start + j * step) % 65536;
    return values;
}

// The file names of a loaded list, in order.
inline std::vector<std::string> FileNames(const TGraphList& list)
{
    std::vector<std::string> names;
    for (const TGraphData& channel : list)
        names.push_back(channel.FileName);
    return names;
}

} // namespace orvalis::test
