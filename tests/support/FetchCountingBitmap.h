#pragma once

#include "ScanBitmaps.h"

#include <cstdint>
#include <map>

namespace orvalis::test {

// Counts the base raster's row lookups, the cost the row cache exists to avoid.
class FetchCountingBitmap : public TScanBitmap {
public:
    std::map<std::int32_t, int> fetches; // row: lookups

    int Total() const
    {
        int n = 0;
        for (const auto& [row, count] : fetches)
            n += count;
        return n;
    }

protected:
    std::uint32_t* FetchRow(std::int32_t y) override
    {
        ++fetches[y];
        return TScanBitmap::FetchRow(y);
    }
};

} // namespace orvalis::test
