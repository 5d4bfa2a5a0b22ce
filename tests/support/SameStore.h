/*
 * Compares one range of two channel stores from list sizes down to single values, so that a
 * failure names the channel, scan or level where they part. One function takes the channels and
 * their scan records, the other the sums and levels kept beside those records; a test that wants
 * both must call both. Sizes are asserted before elements are read. A failed ASSERT ends the
 * helper but not the calling test, which runs on and is reported as failed.
 */
#pragma once

#include "ChannelStore.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace orvalis::test {

// Range `range` of got holds what it holds in expected: names, bounds, samples and every
// scan record with its values; and MaxSpan is the same.
inline void ExpectSameRange(const ChannelStore& got, const ChannelStore& expected, int range)
{
    EXPECT_EQ(got.MaxSpan, expected.MaxSpan);
    const TGraphList& a = got.GraphData[static_cast<std::size_t>(range)];
    const TGraphList& b = expected.GraphData[static_cast<std::size_t>(range)];
    ASSERT_EQ(a.size(), b.size());
    // The assertion above makes a.size() a valid bound for both lists; without it a shorter b
    // would be read past its end.
    for (std::size_t n = 0; n < a.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "channel " << n);
        EXPECT_EQ(a[n].FileName, b[n].FileName);
        EXPECT_EQ(a[n].Baseline, b[n].Baseline);
        EXPECT_EQ(a[n].Span, b[n].Span);
        // From here on the checks are fatal: the first difference ends the comparison, so a store
        // that is wrong throughout does not print a message for each scan.
        ASSERT_EQ(a[n].Samples, b[n].Samples);
        ASSERT_EQ(a[n].Scans.size(), b[n].Scans.size());
        for (std::size_t k = 0; k < a[n].Scans.size(); ++k) {
            ASSERT_EQ(a[n].Scans[k].Baseline, b[n].Scans[k].Baseline) << "scan " << k;
            ASSERT_EQ(a[n].Scans[k].DataSpan, b[n].Scans[k].DataSpan) << "scan " << k;
            ASSERT_EQ(a[n].Scans[k].Values, b[n].Scans[k].Values) << "scan " << k;
        }
    }
}

// What range `range` keeps beside its scan records (per-scan sums, min/max levels) is
// the same in got as in expected.
inline void ExpectSameKeptBesideRecords(const ChannelStore& got, const ChannelStore& expected,
                                        int range)
{
    const TGraphList& a = got.GraphData[static_cast<std::size_t>(range)];
    const TGraphList& b = expected.GraphData[static_cast<std::size_t>(range)];
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t n = 0; n < a.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "channel " << n);
        // The loop reads both sides up to this count, so it has to agree first.
        ASSERT_EQ(a[n].Sums.Covered(), b[n].Sums.Covered());
        for (std::size_t k = 0; k < a[n].Sums.Covered(); ++k) {
            ASSERT_EQ(a[n].Sums.At(k).sum, b[n].Sums.At(k).sum) << "scan " << k;
            ASSERT_EQ(a[n].Sums.At(k).squares, b[n].Sums.At(k).squares) << "scan " << k;
        }
        ASSERT_EQ(a[n].Levels.Covered(), b[n].Levels.Covered());
        ASSERT_EQ(a[n].Levels.LevelCount(), b[n].Levels.LevelCount());
        for (std::size_t l = 0; l < a[n].Levels.LevelCount(); ++l) {
            const auto& mine = a[n].Levels.Level(l);
            const auto& theirs = b[n].Levels.Level(l);
            ASSERT_EQ(mine.size(), theirs.size()) << "level " << l;
            for (std::size_t i = 0; i < mine.size(); ++i) {
                ASSERT_EQ(mine[i].min, theirs[i].min) << "level " << l << " entry " << i;
                ASSERT_EQ(mine[i].max, theirs[i].max) << "level " << l << " entry " << i;
            }
        }
    }
}

} // namespace orvalis::test
