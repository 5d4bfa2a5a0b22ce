/*
 * Exercises vectors whose large blocks come from a caching allocator: zeroing, huge page
 * alignment, reuse of a freed block, growth into reserved room, the limit on kept memory and sizes
 * that cannot be met. Freed big blocks go into a store that outlives the vectors, so a test that
 * depends on its content empties it first with ReleaseKeptBigBlocks. Old contents are planted as
 * nonzero values, which makes a missed zeroing visible.
 */
#include "BigBlockAllocator.h"
#include "ChannelStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace orvalis {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct BlockCase {
    const char* name;
    std::size_t samples;
};

// Sizes count samples of two bytes, so kBigBlockBytes / 2 samples fill exactly kBigBlockBytes.
// JustBelowBig starts under that threshold and reaches it when the test adds one sample.
constexpr BlockCase kBlockCases[] = {
    {"Small", 300},
    {"JustBelowBig", kBigBlockBytes / 2 - 1},
    {"ExactlyBig", kBigBlockBytes / 2},
    {"OddLarge", 2'560'001},
};

class BigVectors : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BigVectors, HoldWhatIsWrittenAndStartLargeBlocksOnAHugePage)
{
    const std::size_t n = GetParam().samples;
    BigVector<std::uint16_t> samples(n);
    EXPECT_TRUE(
        std::all_of(samples.begin(), samples.end(), [](std::uint16_t v) { return v == 0; }));
    std::iota(samples.begin(), samples.end(), std::uint16_t{1});
    samples.resize(n + 1); // grows into a new block, copying
    EXPECT_EQ(samples[n], 0);
    // The 16-bit counter wraps, so the expected value is cast the same way: sample 65802 holds
    // 65803 - 65536 = 267.
    for (std::size_t i = 0; i < n; i += 997)
        ASSERT_EQ(samples[i], static_cast<std::uint16_t>(i + 1)) << i;
    // The vector may reserve more than n + 1 samples, so this is the least the new block can hold;
    // alignment is checked only from the threshold up.
    if ((n + 1) * 2 >= kBigBlockBytes) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(samples.data()) % kHugePage, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BigVectors, ::testing::ValuesIn(kBlockCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(BigBlocks, AFreedBlockServesTheNextOfItsSizeZeroedByTheVector)
{
    ReleaseKeptBigBlocks();
    const std::uint16_t* first;
    {
        // Filled with 7 so that the zeros read from the second vector must come from its
        // construction, not from what the block held.
        BigVector<std::uint16_t> samples(3'000'000, 7);
        first = samples.data();
    }
    EXPECT_GT(KeptBigBlockBytes(), 0u);
    BigVector<std::uint16_t> again(3'000'000);
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(again.front(), 0);
    EXPECT_EQ(again.back(), 0);
    EXPECT_EQ(KeptBigBlockBytes(), 0u);
}

// Growing over reserved room writes nothing only where the room is memory mapped
// anew; whatever held samples before must come back zero.
constexpr std::size_t kRoom = 3'000'000;

struct RoomCase {
    const char* name;
    std::size_t count;
    bool mappedAnew;                                   // ReserveFresh's answer
    void (*before)(BigVector<std::uint16_t>& samples); // what held the room before
};

constexpr RoomCase kRoomCases[] = {
    {"MappedAnew", kRoom, true, [](BigVector<std::uint16_t>&) { ReleaseKeptBigBlocks(); }},
    {"AKeptBlock", kRoom, false,
     [](BigVector<std::uint16_t>&) {
         // The destructor of earlier runs at the end of the lambda and leaves a block full of
         // sevens for the next request of this size.
         ReleaseKeptBigBlocks();
         BigVector<std::uint16_t> earlier(kRoom, 7);
     }},
    {"ItsOwnTailAfterAShrink", kRoom, false,
     [](BigVector<std::uint16_t>& samples) {
         // Shrinking keeps the capacity, so the sevens from index 10 up stay in room the vector
         // still owns.
         samples.assign(kRoom, 7);
         samples.resize(10);
     }},
    {"ItsOwnTailAfterAnEarlierFreshGrowth", kRoom, false,
     [](BigVector<std::uint16_t>& samples) {
         // The room was mapped anew once, but the fill has used it since, so a second ReserveFresh
         // over it has to answer false.
         ReleaseKeptBigBlocks();
         GrowZeroed(samples, kRoom, ReserveFresh(samples, kRoom));
         std::fill(samples.begin(), samples.end(), std::uint16_t{7});
         samples.clear();
     }},
    {"ASmallBlock", 30, false,
     [](BigVector<std::uint16_t>&) { BigVector<std::uint16_t> earlier(30, 7); }},
};

class GrowOverRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(GrowOverRoom, GivesZerosPastWhatItHeld)
{
    const RoomCase& room = GetParam();
    const std::size_t count = room.count;
    BigVector<std::uint16_t> samples;
    room.before(samples);
    // Read before growing, because only samples past the old size must be zero: after the shrink
    // case the first 10 rightly stay 7.
    const std::size_t held = samples.size();
    const bool fresh = ReserveFresh(samples, count);
    EXPECT_EQ(fresh, room.mappedAnew);
    GrowZeroed(samples, count, fresh);
    ASSERT_EQ(samples.size(), count);
    EXPECT_TRUE(std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(held), samples.end(),
                            [](std::uint16_t v) { return v == 0; }));
    // Sized over known zeros, the array still zeroes what it grows into later.
    std::fill(samples.begin(), samples.end(), std::uint16_t{9});
    // With kRoom samples, those from 1,500,000 up held 9 and must be zeroed by the second resize.
    samples.resize(count / 2);
    samples.resize(count);
    EXPECT_EQ(samples.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rooms, GrowOverRoom, ::testing::ValuesIn(kRoomCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(BigBlocks, KeptBlocksStayWithinTheirBudget)
{
    ReleaseKeptBigBlocks();
    {
        // An element is 512 bytes, so a vector takes 5,120,000. All twelve are alive until the
        // scope ends, then are freed in a row; at most six fit into 32 MiB.
        std::vector<BigVector<std::array<std::uint16_t, 256>>> store(12);
        for (auto& blocks : store)
            blocks.resize(10'000); // about 5 MB each, 60 MB in all
    }
    EXPECT_GT(KeptBigBlockBytes(), 0u);
    EXPECT_LE(KeptBigBlockBytes(), std::size_t{32} << 20);
    ReleaseKeptBigBlocks();
    EXPECT_EQ(KeptBigBlockBytes(), 0u);
}

TEST(BigBlocks, AnImpossibleSizeIsBadAlloc)
{
    BigBlockAllocator<TScanData> allocator;
    EXPECT_THROW((void)allocator.allocate(std::numeric_limits<std::size_t>::max() / 2),
                 std::bad_alloc);
    // Rounding this size up to a multiple of a page would pass the end of size_t, so it must be
    // refused rather than wrap to a small block.
    EXPECT_THROW((void)AllocateBigBlock(std::numeric_limits<std::size_t>::max() - 100),
                 std::bad_alloc);
}

} // namespace
} // namespace orvalis
