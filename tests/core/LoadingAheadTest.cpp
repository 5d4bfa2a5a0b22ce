#include "ChannelLoader.h"
#include "Errors.h"
#include "RecordingHost.h"
#include "SameStore.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::RecordingHost;
using test::TempDir;

// Everything a drop leaves: the store, the host's calls in order, the error.
struct Outcome {
    ChannelStore store;
    std::vector<std::string> calls;
    std::string error;
    std::int64_t errorLine = -1;
};

// The loader under test has chunks of 64 bytes and converts up to `first` lines ahead;
// with prepared, its threads start on the series before the drop comes.
void Drop(Outcome& out, ChannelLoader& loader, const std::string& file)
{
    RecordingHost host;
    try {
        loader.Load(out.store, host, 1, {file});
    } catch (const Exception& e) {
        out.error = e.what();
        out.errorLine = e.LineNumber();
    }
    out.calls = host.Calls;
}

void ExpectSameStore(const ChannelStore& got, const ChannelStore& expected)
{
    test::ExpectSameRange(got, expected, 1);
    test::ExpectSameKeptBesideRecords(got, expected, 1);
}

std::string Lines(int count, int seed, const char* brk = "\r\n")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string((i * 7919 + seed * 104729) % 65536) + brk;
    return text;
}

struct AheadCase {
    const char* name;
    std::vector<std::string> channels; // the texts of run0.txt, run1.txt, ...
};

// Channels opened and converted ahead by the loader's threads, in turn by the loader
// itself, in part (longer than the lines converted ahead) or not at all (a bad line
// ahead, a file of one chunk) must leave exactly what a plain load in turn leaves, with
// the same host calls and the same error at the same line.
TEST(LoadingAhead, LeavesWhatLoadingInTurnLeaves)
{
    const AheadCase cases[] = {
        {"SevenChannels",
         {Lines(700, 0), Lines(40, 1, "\n"), Lines(3000, 2), Lines(9, 3, "\r"), Lines(500, 4),
          Lines(1200, 5), Lines(2, 6)}},
        {"BadLineInAChannelAhead",
         {Lines(600, 0), Lines(300, 1), Lines(200, 2) + "12a\r\n" + Lines(50, 3)}},
        {"BadLineAfterTheLinesConvertedAhead",
         {Lines(300, 0), Lines(900, 1) + "65536\r\n7\r\n", Lines(300, 2)}},
        {"EmptyChannelAhead", {Lines(300, 0), Lines(300, 1), "", Lines(300, 3)}},
        {"LongLineAhead",
         {Lines(300, 0), Lines(100, 1) + std::string(500, '0') + "42\r\n" + Lines(100, 2)}},
        {"NulAhead", {Lines(300, 0), Lines(300, 1) + std::string(1, '\0') + Lines(300, 2)}},
    };
    for (const AheadCase& c : cases) {
        TempDir dir;
        for (std::size_t n = 0; n < c.channels.size(); ++n)
            dir.Write("run" + std::to_string(n) + ".txt", c.channels[n]);
        const std::string dropped = dir.Path("run0.txt");

        Outcome expected;
        ChannelLoader inTurn(1 << 20, 0); // whole files, converted in turn
        Drop(expected, inTurn, dropped);

        for (std::size_t first : {0u, 1u, 256u, 1000u, 100000u}) {
            for (const bool prepared : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", first " << first << (prepared ? ", prepared" : ""));
                ChannelLoader loader(64, first, first < 1000 ? 150 : 0);
                if (prepared)
                    loader.Prepare(dropped);
                Outcome got;
                Drop(got, loader, dropped);
                EXPECT_EQ(got.error, expected.error);
                EXPECT_EQ(got.errorLine, expected.errorLine);
                EXPECT_EQ(got.calls, expected.calls);
                ExpectSameStore(got.store, expected.store);
            }
        }
    }
}

// A loader prepared for one series and then given another loads the other; one used
// for a second drop starts afresh.
TEST(LoadingAhead, PreparedForAnotherSeriesLoadsTheDroppedOne)
{
    TempDir dir;
    for (int n = 0; n < 3; ++n) {
        dir.Write("a" + std::to_string(n) + ".txt", Lines(400, n));
        dir.Write("b" + std::to_string(n) + ".txt", Lines(300 + n, 10 + n));
    }
    Outcome expected;
    ChannelLoader inTurn(1 << 20, 0);
    Drop(expected, inTurn, dir.Path("b0.txt"));

    ChannelLoader loader(64, 128);
    loader.Prepare(dir.Path("a0.txt"));
    Outcome got;
    Drop(got, loader, dir.Path("b0.txt"));
    EXPECT_EQ(got.calls, expected.calls);
    ExpectSameStore(got.store, expected.store);

    Outcome again;
    Drop(again, loader, dir.Path("b1.txt"));
    EXPECT_EQ(again.calls, expected.calls);
    ExpectSameStore(again.store, expected.store);
}

} // namespace
} // namespace orvalis
