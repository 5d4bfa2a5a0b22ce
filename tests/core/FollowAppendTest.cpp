#include "FollowAppend.h"
#include "ChannelLoader.h"
#include "RecordingHost.h"
#include "SameStore.h"
#include "SeriesNames.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::RecordingHost;
using test::TempDir;

constexpr std::int32_t kRange = 1;

void ExpectSameChannels(const ChannelStore& got, const ChannelStore& expected)
{
    test::ExpectSameRange(got, expected, kRange);
    test::ExpectSameKeptBesideRecords(got, expected, kRange);
}

void AppendBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// A followed series: loaded once, then appended to as its files grow.
class Followed {
public:
    Followed(const TempDir& dir, int channels) : dir_(dir)
    {
        for (int c = 0; c < channels; ++c)
            paths_.push_back(dir.Path("log" + std::to_string(c) + ".txt"));
    }

    const std::string& Path(int c) const { return paths_[std::size_t(c)]; }

    // chunkBytes: a small one reads a file in many chunks and segments, as a large file is.
    void Load(std::size_t chunkBytes = ChannelReader::kDefaultChunkBytes)
    {
        ChannelLoader loader(chunkBytes,
                             chunkBytes == ChannelReader::kDefaultChunkBytes
                                 ? ChannelReader::kDefaultFirstSamples
                                 : 100,
                             4 * chunkBytes);
        loader.Load(store, host, kRange, {paths_[0]});
        marks = loader.Marks();
    }

    // What ReadAppend makes of each file now; one buffer for every file and round, as the
    // follower keeps it, so that a short append is read where a longer one was.
    std::vector<ChannelAppend> Read()
    {
        std::vector<ChannelAppend> appends;
        for (std::size_t n = 0; n < marks.size(); ++n)
            appends.push_back(ReadAppend(paths_[n], marks[n], buffer_));
        return appends;
    }

    // As the window does: room made a few samples at a time, then applied at once.
    void Apply(std::vector<ChannelAppend>& appends)
    {
        for (std::size_t n = 0; n < appends.size(); ++n) {
            const TGraphData& channel = store.GraphData[kRange][n];
            while (!MakeRoom(channel, appends[n], 97))
                ++roomSteps;
        }
        ApplyAppends(store, host, kRange, appends, marks);
    }

    // The append must match a new load of the files as they are now.
    void ExpectAsNewLoad() const
    {
        ChannelStore fresh;
        RecordingHost freshHost;
        freshHost.LabelBand = host.LabelBand;
        LoadChannelSet(fresh, freshHost, kRange, {paths_[0]});
        ExpectSameChannels(store, fresh);
        EXPECT_EQ(host.Height, freshHost.Height);
        EXPECT_EQ(host.Selector.Max(), freshHost.Selector.Max());
    }

    ChannelStore store;
    RecordingHost host;
    SeriesReadMarks marks;
    int roomSteps = 0; // MakeRoom calls that did not finish

private:
    const TempDir& dir_;
    std::vector<std::string> paths_;
    AppendBuffer buffer_;
};

// The whole text a channel's writer will have written, lines of plain digits with
// mixed breaks and a last line that may lack one; the writer hands it out in pieces
// cut anywhere (inside a number, between CR and LF), so that every piece appended
// leaves a file of valid lines.
std::string LogText(std::mt19937& random, int lines)
{
    std::uniform_int_distribution<int> value(0, 65535);
    std::uniform_int_distribution<int> brk(0, 9);
    std::string text;
    for (int j = 0; j < lines; ++j) {
        // Often near the edges, so that a channel's bounds come from different scans.
        const int v = brk(random) == 0 ? (j % 2 ? 0 : 65535) : value(random) % 3000 + 20000;
        text += std::to_string(v);
        const int b = brk(random);
        text += b < 6 ? "\n" : b < 9 ? "\r\n" : "\r";
    }
    return text;
}

TEST(FollowAppendTest, RandomAppendsLeaveWhatANewLoadLeaves)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        TempDir dir;
        constexpr int kChannels = 3;
        Followed log(dir, kChannels);
        log.host.LabelBand = 13;
        std::vector<std::string> texts;
        std::vector<std::size_t> written;
        for (int c = 0; c < kChannels; ++c) {
            // Channel 1 grows ten times as fast as the others.
            texts.push_back(LogText(random, c == 1 ? 6000 : 700));
            written.push_back(std::uniform_int_distribution<std::size_t>(1, 900)(random));
            dir.Write("log" + std::to_string(c) + ".txt", texts[c].substr(0, written[c]));
        }
        log.Load(seed % 2 ? ChannelReader::kDefaultChunkBytes : 64);
        ASSERT_EQ(log.marks.size(), std::size_t(kChannels));
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(::testing::Message() << "round " << round);
            for (int c = 0; c < kChannels; ++c) {
                const std::size_t most = c == 1 ? 2000 : 200;
                std::size_t piece = std::uniform_int_distribution<std::size_t>(0, most)(random);
                piece = std::min(piece, texts[c].size() - written[c]);
                AppendBytes(log.Path(c), texts[c].substr(written[c], piece));
                written[c] += piece;
            }
            std::vector<ChannelAppend> appends = log.Read();
            for (const ChannelAppend& append : appends)
                ASSERT_NE(append.kind, ChannelAppend::Kind::Reload);
            log.Apply(appends);
            log.ExpectAsNewLoad();
            if (::testing::Test::HasFatalFailure())
                return;
        }
        if (seed % 2 == 0) {
            EXPECT_GT(log.roomSteps, 0) << "a channel without room was copied in steps";
        }
    }
}

// Cases a writer really produces, each appended to a loaded "12\r\n7" (the last line
// written in part).
TEST(FollowAppendTest, ALineWrittenInPartsIsReadWhole)
{
    struct Case {
        const char* name;
        std::vector<const char*> pieces;
        std::vector<std::uint16_t> samples;
    };
    const Case cases[] = {
        {"digits of the last line", {"8", "9\n"}, {12, 789}},
        {"a CR, then its LF", {"\r", "\n3\n"}, {12, 7, 3}},
        {"a CR that is a break of its own", {"\r", "4"}, {12, 7, 4}},
        {"spaces and hexadecimal", {"\n  $1F\r\n0x10\n"}, {12, 7, 31, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("log0.txt", "12\r\n7");
        Followed log(dir, 1);
        log.Load();
        for (const char* piece : c.pieces) {
            AppendBytes(log.Path(0), piece);
            std::vector<ChannelAppend> appends = log.Read();
            ASSERT_EQ(appends[0].kind, ChannelAppend::Kind::Grown);
            log.Apply(appends);
        }
        const TGraphData& channel = log.store.GraphData[kRange][0];
        EXPECT_EQ(std::vector<std::uint16_t>(channel.Samples.begin(), channel.Samples.end()),
                  c.samples);
        log.ExpectAsNewLoad();
    }
}

TEST(FollowAppendTest, AppendsCrossingScansAndChangingTheBoundsMatchANewLoad)
{
    TempDir dir;
    std::string text;
    for (int j = 0; j < 255; ++j)
        text += std::to_string(30000 + j) + "\n";
    text += "0"; // the channel's minimum, in the line read again
    dir.Write("log0.txt", text);
    Followed log(dir, 1);
    log.Load();
    // "0" becomes 5: the old minimum is gone; then a scan and a half more.
    std::string more = "5\n";
    for (int j = 0; j < 384; ++j)
        more += std::to_string(40000 + j) + "\r\n";
    AppendBytes(log.Path(0), more);
    std::vector<ChannelAppend> appends = log.Read();
    ASSERT_EQ(appends[0].kind, ChannelAppend::Kind::Grown);
    log.Apply(appends);
    log.ExpectAsNewLoad();
    EXPECT_EQ(log.store.GraphData[kRange][0].Baseline, 5);
    EXPECT_EQ(log.host.Selector.Max(), 1);
}

struct ChangeCase {
    const char* name;
    std::function<void(const std::string& path)> change;
    ChannelAppend::Kind kind;
};

void SetModifiedLater(const std::string& path)
{
    // A write within the clock's tick of the load would keep the time as it was.
    const auto now = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, now + std::chrono::seconds(2));
}

TEST(FollowAppendTest, AnythingButAnAppendAsksForAFullLoad)
{
    using Kind = ChannelAppend::Kind;
    const ChangeCase cases[] = {
        {"untouched", [](const std::string&) {}, Kind::Unchanged},
        {"shrunk", [](const std::string& p) { std::filesystem::resize_file(p, 8); }, Kind::Reload},
        {"rewritten in place",
         [](const std::string& p) {
             std::fstream(p, std::ios::in | std::ios::out | std::ios::binary) << "9";
             SetModifiedLater(p);
         },
         Kind::Reload},
        {"changed near its end while growing",
         [](const std::string& p) {
             std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(-8, std::ios::end);
             file << "9";
             file.close();
             AppendBytes(p, "1\n");
         },
         Kind::Reload},
        {"replaced by rename",
         [](const std::string& p) {
             std::filesystem::copy_file(p, p + ".new");
             AppendBytes(p + ".new", "1\n");
             std::filesystem::rename(p + ".new", p);
         },
         Kind::Reload},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }, Kind::Reload},
        {"a bad line appended", [](const std::string& p) { AppendBytes(p, "oops\n"); },
         Kind::Reload},
        {"a sample out of range appended", [](const std::string& p) { AppendBytes(p, "65536\n"); },
         Kind::Reload},
        {"an empty line appended", [](const std::string& p) { AppendBytes(p, "\n\n"); },
         Kind::Reload},
        {"a NUL appended", [](const std::string& p) { AppendBytes(p, std::string("1\n\0\n", 4)); },
         Kind::Reload},
        {"more than an append reads",
         [](const std::string& p) { AppendBytes(p, std::string(kAppendMaxBytes + 2, '7') + "\n"); },
         Kind::Reload},
        {"grown", [](const std::string& p) { AppendBytes(p, "1\n"); }, Kind::Grown},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string text;
        for (int j = 0; j < 2000; ++j)
            text += std::to_string(1000 + j % 77) + "\n";
        dir.Write("log0.txt", text);
        Followed log(dir, 1);
        log.Load();
        ASSERT_TRUE(log.marks.at(0).followable);
        c.change(log.Path(0));
        EXPECT_EQ(log.Read().at(0).kind, c.kind);
    }
}

TEST(FollowAppendTest, FilesAnAppendCannotContinueAreNotFollowable)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"text ended by a NUL", std::string("1\n2\n\0\n3\n", 8)},
        {"a last line longer than an append reads",
         "1\n" + std::string(kAppendMaxBytes + 10, '0') + "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("log0.txt", c.text);
        Followed log(dir, 1);
        log.Load();
        ASSERT_EQ(log.marks.size(), 1u);
        EXPECT_FALSE(log.marks[0].followable);
        AppendBytes(log.Path(0), "\n1\n");
        EXPECT_EQ(log.Read()[0].kind, ChannelAppend::Kind::Reload);
    }
}

TEST(FollowAppendTest, ALoadFromANewChannelLeavesWhatAWholeLoadLeaves)
{
    TempDir dir;
    dir.Write("log0.txt", "1\n2\n3\n");
    dir.Write("log1.txt", "4\n5\n");
    Followed log(dir, 2);
    log.Load();
    dir.Write("log2.txt", "600\n700\n");
    dir.Write("log3.txt", "8\n");
    ChannelLoader loader;
    loader.LoadFrom(log.store, log.host, kRange, {log.Path(0)}, 2);
    EXPECT_EQ(loader.Marks().size(), 2u);
    ChannelStore fresh;
    RecordingHost freshHost;
    LoadChannelSet(fresh, freshHost, kRange, {log.Path(0)});
    ExpectSameChannels(log.store, fresh);
    EXPECT_EQ(log.host.Height, freshHost.Height);
}

TEST(FollowAppendTest, AFailedLoadLeavesNoMarks)
{
    TempDir dir;
    dir.Write("log0.txt", "1\n2\n");
    dir.Write("log1.txt", "x\n");
    ChannelStore store;
    RecordingHost host;
    ChannelLoader loader;
    EXPECT_ANY_THROW(loader.Load(store, host, kRange, {dir.Path("log0.txt")}));
    EXPECT_TRUE(loader.Marks().empty());
}

} // namespace
} // namespace orvalis
