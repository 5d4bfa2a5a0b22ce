#include "ChannelLoader.h"
#include "ErrorOf.h"
#include "RecordingHost.h"
#include "SampleText.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace orvalis {
namespace {

using test::ErrorOf;
using test::RecordingHost;
using test::TempDir;

constexpr std::size_t kLongLine = std::size_t{16} << 20;

std::vector<std::uint16_t> Samples(const TGraphData& entry)
{
    return {entry.Samples.begin(), entry.Samples.end()};
}

struct LongLineCase {
    const char* name;
    std::string before;                 // bytes before the long run
    char fill;                          // the long run
    std::string after;                  // bytes after it
    std::vector<std::uint16_t> samples; // when it loads
    std::string message;                // when it fails
};

// One line of 16 MiB among ordinary ones: accepted or rejected in one pass over it,
// with the same result as a short line of its kind.
TEST(LoaderRobustness, LongLinesLoadOrFailLikeShortOnes)
{
    const std::string cut(EConvertError::kShownLineBytes, '1');
    const LongLineCase cases[] = {
        {"DigitsRejected",
         "1\r\n",
         '1',
         "\r\n2\r\n",
         {},
         "'" + cut + "...' is not a valid integer value"},
        {"ZerosThenFive", "3\r\n", '0', "5\r\n7", {3, 5, 7}, ""},
        {"SpacesThenSeven", "", ' ', "7\n8\n", {7, 8}, ""},
        {"HexZeros", "$", '0', "FF\r", {255}, ""},
        {"ZerosThenTooLarge", "", '0', "65536\n", {}, "Range check error"},
        {"ZerosWithoutBreak", "", '0', "", {0}, ""},
    };
    for (const LongLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("run0.txt", c.before + std::string(kLongLine, c.fill) + c.after);
        ChannelStore store;
        RecordingHost host;
        EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {dir.Path("run0.txt")}); }),
                  c.message);
        if (c.message.empty()) {
            EXPECT_EQ(Samples(store.GraphData[0][0]), c.samples);
        }
    }
}

// Appends 3-byte lines "7\r\n" as fast as it can until told to stop, or until the file
// holds limit bytes (so that a loader chasing the file still ends).
class Appender {
public:
    Appender(const std::string& fileName, std::size_t limit)
        : thread_([this, fileName, limit] {
            const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND);
            const std::string chunk = [] {
                std::string lines;
                for (int i = 0; i < 4096; ++i)
                    lines += "7\r\n";
                return lines;
            }();
            std::size_t written = 0;
            while (fd >= 0 && !stop_ && written < limit) {
                if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                    break;
                written += chunk.size();
                ++rounds_;
            }
            if (fd >= 0)
                ::close(fd);
        })
    {
    }
    ~Appender()
    {
        stop_ = true;
        thread_.join();
    }
    // Waits until the writer has written at least once.
    void Started() const
    {
        while (rounds_ == 0)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> rounds_{0};
    std::thread thread_;
};

// A file grown at full speed while it is loaded: the load takes what the file held at
// some moment and stops there, instead of chasing the writer.
TEST(LoaderRobustness, FileGrownDuringTheLoadIsReadAsASnapshot)
{
    TempDir dir;
    const std::string file = dir.Write("run0.txt", "7\r\n");
    ChannelStore store;
    RecordingHost host;
    std::size_t sizeAfter = 0;
    {
        Appender writer(file, std::size_t{1} << 30);
        writer.Started();
        LoadChannelSet(store, host, 0, {file});
        sizeAfter = std::filesystem::file_size(file);
    }
    const TGraphData& entry = store.GraphData[0][0];
    ASSERT_GE(entry.Samples.size(), 1u);
    EXPECT_LE(entry.Samples.size(), sizeAfter / 3 + 1);
    EXPECT_LT(sizeAfter, std::size_t{1} << 30) << "the load chased the writer to its limit";
    for (std::size_t j = 0; j < entry.Samples.size(); ++j)
        ASSERT_EQ(entry.Samples[j], 7) << "sample " << j;
    EXPECT_EQ(entry.Span, 0);
}

// Growth between the count and the conversion (from inside the host's call) is not
// read either: the channel is the file as it was at open.
TEST(LoaderRobustness, GrowthAfterTheCountIsNotRead)
{
    TempDir dir;
    const std::string file = dir.WriteSamples("run0.txt", test::Ramp(300, 5));
    ChannelStore store;
    RecordingHost host;
    bool grown = false;
    host.OnScanMax = [&] {
        if (grown)
            return;
        grown = true;
        std::ofstream(file, std::ios::app) << std::string(1 << 20, '9');
    };
    LoadChannelSet(store, host, 0, {file});
    EXPECT_TRUE(grown);
    const TGraphData& entry = store.GraphData[0][0];
    ASSERT_EQ(entry.Samples.size(), 300u);
    EXPECT_EQ(entry.Samples[299], 304);
    EXPECT_EQ(entry.Span, 299);
}

#if defined(__linux__)
// The text of a file as a single large read gives it.
std::string WholeText(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::string text(1 << 16, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// Files of /proc/sys report size 0 and answer only a first read that asks for enough:
// read a byte at a time, 65536 (ngroups_max, a kernel constant) would load as 6. A
// channel file linked to one loads as its text does.
TEST(LoaderRobustness, FileReportingSizeZeroIsReadToItsEnd)
{
    const std::string groups = "/proc/sys/kernel/ngroups_max";
    const std::string pidMax = "/proc/sys/kernel/pid_max";
    const std::string osType = "/proc/sys/kernel/ostype";
    for (const std::string& file : {groups, pidMax, osType})
        if (!std::filesystem::exists(file))
            GTEST_SKIP() << "no " << file << " here";
    ASSERT_EQ(std::filesystem::file_size(groups), 0u);
    ASSERT_EQ(WholeText(groups), "65536\n");
    TempDir dir;
    struct Case {
        std::string target;
        std::string link;
    };
    for (const Case& c :
         {Case{groups, "groups0.txt"}, Case{pidMax, "pid0.txt"}, Case{osType, "os0.txt"}}) {
        SCOPED_TRACE(c.target);
        std::filesystem::create_symlink(c.target, dir.Path(c.link));
        const std::string text = WholeText(c.target);
        const std::string line = text.substr(0, text.find('\n'));
        std::int32_t value = -1;
        const bool integer = TryStrToInt(line, value);
        ChannelStore store;
        RecordingHost host;
        const std::string error =
            ErrorOf([&] { LoadChannelSet(store, host, 0, {dir.Path(c.link)}); });
        if (!integer) {
            EXPECT_EQ(error, "'" + line + "' is not a valid integer value");
        } else if (value < 0 || value > 65535) {
            EXPECT_EQ(error, "Range check error");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(Samples(store.GraphData[0][0]),
                      std::vector<std::uint16_t>{static_cast<std::uint16_t>(value)});
        }
    }
}
#endif

} // namespace
} // namespace orvalis
