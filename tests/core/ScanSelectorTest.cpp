/*
 * Checks that a selector keeps its position between 0 and a settable maximum, and calls OnChange
 * only when the position really moves.
 */
#include "ScanSelector.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvalis {
namespace {

TEST(ScanSelector, StartsAtZeroWithMaximum118)
{
    ScanSelector selector;
    EXPECT_EQ(selector.Min(), 0);
    EXPECT_EQ(selector.Max(), 118);
    EXPECT_EQ(selector.Position(), 0);
}

TEST(ScanSelector, MaximumBelowPositionMovesItAndNotifiesBeforeReturning)
{
    ScanSelector selector;
    std::vector<int> seen;
    selector.SetPosition(40);
    // Packs both values into one number: 9009 means that position and maximum were both already 9
    // when the callback ran.
    selector.OnChange = [&] { seen.push_back(selector.Position() * 1000 + selector.Max()); };

    selector.SetMax(-1); // below the minimum: ignored
    EXPECT_EQ(selector.Max(), 118);
    selector.SetMax(50); // above the position: no change event
    EXPECT_TRUE(seen.empty());
    selector.SetMax(9);
    EXPECT_EQ(seen, std::vector<int>{9009});
    EXPECT_EQ(selector.Position(), 9);
    selector.SetMax(0);
    EXPECT_EQ(seen, (std::vector<int>{9009, 0}));
}

TEST(ScanSelector, PositionIsClampedAndOnlyAChangeNotifies)
{
    ScanSelector selector;
    int changes = 0;
    selector.OnChange = [&] { ++changes; };
    selector.SetPosition(500);
    EXPECT_EQ(selector.Position(), 118);
    selector.SetPosition(118);
    selector.SetPosition(-3);
    EXPECT_EQ(selector.Position(), 0);
    // The two changes are 0 to 118 and 118 to 0; setting 118 again is none.
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace orvalis
