#include "ChannelLoader.h"
#include "RecordingHost.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace orvalis {
namespace {

using test::Channel;
using test::Ramp;
using test::RecordingHost;
using test::TempDir;

// A scan's values are its channel's samples: a copy or a move of the channel, as a
// list does when it grows, must read its own.
TEST(SingleCopyStore, CopiedAndMovedChannelsReadTheirOwnSamples)
{
    std::vector<std::uint16_t> samples(300);
    for (std::size_t j = 0; j < samples.size(); ++j)
        samples[j] = static_cast<std::uint16_t>(j * 3);
    TGraphData original = Channel("a0.txt", samples);
    TGraphData copy = original;
    TGraphList list;
    list.push_back(std::move(original));
    for (int n = 0; n < 40; ++n) // reallocates, moving the first entry each time
        list.push_back(Channel("b.txt", {1}));
    original = copy;
    copy.Samples[260] = 9;

    EXPECT_EQ(copy.Scans[1].Values[4], 9);
    EXPECT_EQ(original.Scans[1].Values[4], 780);
    EXPECT_EQ(list[0].Scans[1].Values[4], 780);
    EXPECT_EQ(list[0].Scans[1].Values[43], 43 * 3 + 768);
    // Past the samples nothing is data: those positions read 0.
    EXPECT_EQ(list[0].Scans[1].Values[44], 0);
    EXPECT_EQ(list[0].Scans[1].Values[255], 0);
}

// A channel converted ahead brings a new array of samples; the selector's repaint
// during its load still sees the earlier scans with the earlier values, as it does
// when the channel is converted in turn.
TEST(SingleCopyStore, RepaintDuringALoadSeesTheEarlierScansWhole)
{
    for (const std::size_t chunkBytes : {std::size_t{64}, ChannelReader::kDefaultChunkBytes}) {
        SCOPED_TRACE(chunkBytes);
        TempDir dir;
        ChannelStore store;
        RecordingHost host;
        ChannelLoader loader(chunkBytes);
        loader.Load(store, host, 0, {dir.WriteSamples("old0.txt", Ramp(300, 7))});
        host.Selector.SetMax(118);
        host.Selector.SetPosition(40);
        const std::vector<int> values = Ramp(2560, 100, 3);
        dir.WriteSamples("run0.txt", values);

        int runs = 0;
        host.OnChange = [&] {
            ++runs;
            const TGraphData& entry = store.GraphData[0][0];
            ASSERT_EQ(entry.Samples.size(), 2560u);
            ASSERT_EQ(entry.Scans.size(), 2u);
            EXPECT_EQ(entry.Scans[1].Baseline, 263);
            EXPECT_EQ(entry.Scans[1].Values[0], 263);
            EXPECT_EQ(entry.Scans[1].Values[43], 306);
        };
        loader.Load(store, host, 0, {dir.Path("run0.txt")});
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(store.GraphData[0][0].Scans[1].Values[0], 100 + 256 * 3);
    }
}

} // namespace
} // namespace orvalis
