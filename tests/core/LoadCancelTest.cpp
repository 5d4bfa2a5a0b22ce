#include "ChannelLoader.h"
#include "Errors.h"
#include "RecordingHost.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::Ramp;
using test::RecordingHost;
using test::TempDir;

// Records every pulse; cancels when cancelWhen says so.
class PulseHost : public RecordingHost {
public:
    bool LoadPulse(const LoadProgress& progress) override
    {
        pulses.push_back({std::string(progress.fileName), progress.channel, progress.doneBytes,
                          progress.seriesBytes});
        return cancelWhen && cancelWhen(progress);
    }
    struct Pulse {
        std::string fileName;
        std::int32_t channel;
        std::uint64_t done;
        std::uint64_t total;
    };
    std::vector<Pulse> pulses;
    std::function<bool(const LoadProgress&)> cancelWhen;
};

struct Outcome {
    ChannelStore store;
    std::string error;
    std::string file;
    std::int64_t line = -1;
};

// Chunks of 64 bytes, 16 lines converted as they are counted, the rest in turn in
// segments of 4 KiB: every form of the reader meets a pulse.
Outcome LoadWith(LoaderHost& host, const std::string& path)
{
    Outcome out;
    try {
        ChannelLoader(64, 16, 4096).Load(out.store, host, 0, {path});
    } catch (const Exception& e) {
        out.error = e.what();
        out.file = e.FileName();
        out.line = e.LineNumber();
    }
    return out;
}

void ExpectSameEntries(const TGraphList& a, const TGraphList& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t n = 0; n < a.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(a[n].FileName, b[n].FileName);
        EXPECT_EQ(a[n].Baseline, b[n].Baseline);
        EXPECT_EQ(a[n].Span, b[n].Span);
        EXPECT_EQ(a[n].Samples, b[n].Samples);
        ASSERT_EQ(a[n].Scans.size(), b[n].Scans.size());
        for (std::size_t k = 0; k < a[n].Scans.size(); ++k) {
            EXPECT_EQ(a[n].Scans[k].Baseline, b[n].Scans[k].Baseline) << k;
            EXPECT_EQ(a[n].Scans[k].DataSpan, b[n].Scans[k].DataSpan) << k;
            EXPECT_EQ(a[n].Scans[k].Values, b[n].Scans[k].Values) << k;
        }
    }
}

class LoadCancel : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int n = 0; n < 3; ++n)
            dir.WriteSamples("run" + std::to_string(n) + ".txt", Ramp(kLines, 100 * n + 5, 7 + n));
    }
    static constexpr int kLines = 200 * 256 + 17;
    TempDir dir;
};

// Progress runs forward through the series' bytes, one channel after another.
TEST_F(LoadCancel, ProgressRunsForwardThroughTheSeries)
{
    PulseHost host;
    const Outcome out = LoadWith(host, dir.Path("run1.txt"));
    ASSERT_EQ(out.error, "");
    ASSERT_FALSE(host.pulses.empty());
    std::uint64_t total = 0;
    for (int n = 0; n < 3; ++n)
        total += FileSize(dir.Path("run" + std::to_string(n) + ".txt"));
    for (std::size_t i = 0; i < host.pulses.size(); ++i) {
        const PulseHost::Pulse& p = host.pulses[i];
        EXPECT_EQ(p.total, total);
        EXPECT_LE(p.done, total);
        EXPECT_EQ(p.fileName, dir.Path("run" + std::to_string(p.channel) + ".txt"));
        if (i > 0) {
            EXPECT_GE(p.channel, host.pulses[i - 1].channel);
            EXPECT_GE(p.done, host.pulses[i - 1].done);
        }
    }
    EXPECT_EQ(host.pulses.back().channel, 2);
}

// Cancelled while converting a file in its turn, the load leaves what a bad line at the
// place reached leaves: the same entries, and the error names the file and line.
TEST_F(LoadCancel, InTurnEndsAsABadLineThereWould)
{
    PulseHost host;
    host.cancelWhen = [](const LoadProgress& p) {
        return p.channel == 1 && p.doneBytes * 2 > p.seriesBytes;
    };
    const Outcome cancelled = LoadWith(host, dir.Path("run0.txt"));
    ASSERT_EQ(cancelled.error, "Loading cancelled");
    EXPECT_EQ(cancelled.file, dir.Path("run1.txt"));
    ASSERT_GT(cancelled.line, 0);
    // After the cancel only what ends a failed drop: the repaint and the height.
    ASSERT_GE(host.Calls.size(), 3u);
    EXPECT_EQ(host.Calls[host.Calls.size() - 3].rfind("SetScanMax", 0), 0u);
    EXPECT_EQ(host.Calls[host.Calls.size() - 2], "RequestRepaint");

    // The same series with a bad line where the cancel stopped.
    TempDir bad;
    for (int n = 0; n < 3; ++n) {
        std::vector<int> values = Ramp(kLines, 100 * n + 5, 7 + n);
        std::string text;
        for (std::size_t j = 0; j < values.size(); ++j)
            text += (n == 1 && std::int64_t(j) + 1 == cancelled.line ? std::string("x")
                                                                     : std::to_string(values[j])) +
                    "\r\n";
        bad.Write("run" + std::to_string(n) + ".txt", text);
    }
    RecordingHost plain;
    const Outcome failed = LoadWith(plain, bad.Path("run0.txt"));
    EXPECT_EQ(failed.line, cancelled.line);
    ExpectSameEntries(cancelled.store.GraphData[0], failed.store.GraphData[0]);
}

// Cancelled before a file's lines reach the store (while it is read, or between two
// files), the range holds the channels before it, and no line is named.
TEST_F(LoadCancel, WhileReadingLeavesTheChannelsBefore)
{
    PulseHost host;
    bool asked = false;
    host.cancelWhen = [&](const LoadProgress& p) {
        asked = asked || p.channel == 1;
        return asked;
    };
    const Outcome out = LoadWith(host, dir.Path("run2.txt"));
    ASSERT_EQ(out.error, "Loading cancelled");
    EXPECT_EQ(out.file, dir.Path("run1.txt"));
    if (out.line == 0) {
        ASSERT_EQ(out.store.GraphData[0].size(), 1u);
        EXPECT_EQ(out.store.GraphData[0][0].Samples.size(), std::size_t(kLines));
    } else {
        ASSERT_EQ(out.store.GraphData[0].size(), 2u); // a pulse came in its turn first
        EXPECT_EQ(out.store.GraphData[0][1].FileName, "run1.txt");
    }
}

// Asked once, the cancel holds: a pulse that cannot stop the load (as it sizes the
// samples) is remembered and acted on at the next place that can.
TEST_F(LoadCancel, AskedOnceItHolds)
{
    PulseHost host;
    int calls = 0;
    host.cancelWhen = [&](const LoadProgress&) { return ++calls == 1; };
    const Outcome out = LoadWith(host, dir.Path("run0.txt"));
    EXPECT_EQ(out.error, "Loading cancelled");
    EXPECT_EQ(out.file, dir.Path("run0.txt"));
}

} // namespace
} // namespace orvalis
