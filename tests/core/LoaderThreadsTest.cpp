#include "ChannelLoader.h"
#include "ChannelRead.h"
#include "Errors.h"
#include "RecordingHost.h"
#include "SameStore.h"
#include "TempDir.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvalis {
namespace {

using test::RecordingHost;
using test::TempDir;

std::size_t ThreadCount()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The threads once every joined one is gone: a join returns when the thread has ended,
// a moment before the system drops it from the process' list. A thread still running
// keeps the count up until the guard, long enough for a slow, busy machine.
std::size_t ThreadCountAfterJoins(std::size_t expected)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t n = ThreadCount();
    while (n > expected && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = ThreadCount();
    }
    return n;
}

// ORVALIS_THREADS decides when it is a whole number from 1 on; else the cores the
// process may run on, as taskset leaves them.
TEST(WorkerPool, UsableThreadsFollowTheAffinityAndTheOverride)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const auto cores = std::min<std::size_t>(CPU_COUNT(&all), kMostThreads);
    const char* const before = std::getenv("ORVALIS_THREADS");
    const std::string kept = before ? before : "";
    struct Case {
        const char* value; // null: unset
        std::size_t threads;
    };
    const Case cases[] = {{nullptr, cores}, {"1", 1},    {"6", 6},      {"300", kMostThreads},
                          {"0", cores},     {"", cores}, {"4x", cores}, {"-2", cores}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("ORVALIS_THREADS", c.value, 1);
        else
            unsetenv("ORVALIS_THREADS");
        EXPECT_EQ(UsableThreads(), c.threads);
    }
    unsetenv("ORVALIS_THREADS");
    if (cores >= 2) {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, added = 0; cpu < CPU_SETSIZE && added < 2; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++added;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
        EXPECT_EQ(UsableThreads(), 2u);
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    }
    if (before)
        setenv("ORVALIS_THREADS", kept.c_str(), 1);
}

TEST(WorkerPool, DoesEveryJobOnceWhateverItsHelpers)
{
    const std::size_t before = ThreadCount();
    for (const std::size_t helpers : {0u, 1u, 3u, 8u}) {
        SCOPED_TRACE(::testing::Message() << helpers << " helpers");
        WorkerPool pool(helpers);
        constexpr int kJobs = 300;
        std::vector<std::atomic<int>> runs(kJobs);
        std::vector<WorkerPool::Job> jobs;
        for (int i = 0; i < kJobs; ++i)
            jobs.push_back(WorkerPool::Submit(
                &pool,
                [&runs, i] {
                    ++runs[static_cast<std::size_t>(i)];
                    if (i % 17 == 0)
                        throw std::runtime_error(std::to_string(i));
                },
                i % 5 == 0));
        // Waited for last to first: the owner does what no helper has taken yet.
        for (int i = kJobs - 1; i >= 0; --i) {
            try {
                jobs[static_cast<std::size_t>(i)].Wait();
                EXPECT_NE(i % 17, 0) << i;
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), std::to_string(i));
            }
            EXPECT_FALSE(jobs[static_cast<std::size_t>(i)].Valid());
        }
        for (int i = 0; i < kJobs; ++i)
            EXPECT_EQ(runs[static_cast<std::size_t>(i)], 1) << "job " << i;
        pool.Stop();
        EXPECT_EQ(ThreadCountAfterJoins(before), before);
    }
}

// A job taken back never runs; urgent jobs go before those queued earlier; a job that
// has begun is waited for, not taken back.
TEST(WorkerPool, TakesBackOnlyWhatNoThreadHasBegun)
{
    WorkerPool pool(1);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::promise<void> begun;
    std::vector<char> order;
    WorkerPool::Job blocking = WorkerPool::Submit(&pool, [&] {
        begun.set_value();
        open.wait();
    });
    begun.get_future().wait();
    bool withdrawnRan = false;
    WorkerPool::Job withdrawn = WorkerPool::Submit(&pool, [&] { withdrawnRan = true; });
    WorkerPool::Job queued = WorkerPool::Submit(&pool, [&] { order.push_back('q'); });
    WorkerPool::Job urgent = WorkerPool::Submit(
        &pool, [&] { order.push_back('u'); }, true);
    EXPECT_FALSE(blocking.Withdraw());
    EXPECT_TRUE(withdrawn.Withdraw());
    EXPECT_FALSE(blocking.WaitFor(std::chrono::milliseconds(1)));
    gate.set_value();
    blocking.Finish();
    while (!queued.WaitFor(std::chrono::milliseconds(100))) {
    }
    queued.Wait();
    urgent.Wait();
    pool.Stop();
    EXPECT_FALSE(withdrawnRan);
    EXPECT_EQ(order, (std::vector<char>{'u', 'q'}));
}

std::string Lines(int count, int seed)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string((i * 7919 + seed * 104729) % 65536) + "\r\n";
    return text;
}

struct Outcome {
    ChannelStore store;
    std::vector<std::string> calls;
    std::vector<std::size_t> samplesRead;
    std::string error;
    std::string file;
    std::int64_t line = -1;
};

struct LoaderForm {
    const char* name;
    std::size_t chunkBytes, firstSamples, segmentBytes;
};

// Small chunks, few lines converted as they are counted and short segments: channels
// are read in turn in segments over every helper. Large ones: channels are converted
// whole ahead.
const LoaderForm kForms[] = {{"Segments", 64, 16, 150}, {"WholeAhead", 1 << 16, 1 << 20, 0}};

Outcome LoadSeries(const std::string& file, const LoaderForm& form, std::size_t threads)
{
    Outcome out;
    RecordingHost host;
    try {
        ChannelLoader(form.chunkBytes, form.firstSamples, form.segmentBytes, threads)
            .Load(out.store, host, 2, {file});
    } catch (const Exception& e) {
        out.error = e.what();
        out.file = e.FileName();
        out.line = e.LineNumber();
    }
    out.calls = host.Calls;
    for (const TGraphData& channel : out.store.GraphData[2])
        out.samplesRead.push_back(channel.SamplesRead);
    return out;
}

// A channel that fails in the middle of a series, while the helpers hold the channels
// after it and the segments of its own: the error, the host's calls, the store and
// what each entry read are those of a load on one thread.
TEST(LoaderThreads, FailingChannelInTheMiddleLoadsAsOneThreadDoes)
{
    struct Failure {
        const char* name;
        std::string text; // channel 4's
    };
    const Failure failures[] = {
        {"BadLineNearTheStart", Lines(5, 40) + "12a\r\n" + Lines(3000, 41)},
        {"BadLineInALateSegment", Lines(2900, 40) + "65536\r\n" + Lines(100, 41)},
        {"LastLineOutOfRange", Lines(3000, 40) + "70000"},
        {"Empty", ""},
        {"NoFailure", Lines(3000, 40)},
    };
    for (const Failure& f : failures) {
        TempDir dir;
        for (int n = 0; n < 9; ++n)
            dir.Write("s" + std::to_string(n) + ".txt", n == 4 ? f.text : Lines(1500 + 400 * n, n));
        for (const LoaderForm& form : kForms) {
            const Outcome expected = LoadSeries(dir.Path("s0.txt"), form, 1);
            for (const std::size_t threads : {2u, 3u, 8u}) {
                SCOPED_TRACE(::testing::Message()
                             << f.name << ", " << form.name << ", " << threads << " threads");
                const Outcome got = LoadSeries(dir.Path("s0.txt"), form, threads);
                EXPECT_EQ(got.error, expected.error);
                EXPECT_EQ(got.file, expected.file);
                EXPECT_EQ(got.line, expected.line);
                EXPECT_EQ(got.calls, expected.calls);
                EXPECT_EQ(got.samplesRead, expected.samplesRead);
                test::ExpectSameRange(got.store, expected.store, 2);
                test::ExpectSameKeptBesideRecords(got.store, expected.store, 2);
            }
        }
    }
}

// A channel longer than a step of its array's growth, whose fresh pages the helpers
// touch ahead of the fill: the samples are those of a load on one thread, up to a bad
// last line and zeros after it.
TEST(LoaderThreads, LongChannelGrowsAsOnOneThread)
{
    TempDir dir;
    constexpr std::size_t kLines = (std::size_t{8} << 20) + 70000;
    std::string text;
    text.reserve(kLines * 2 + 8);
    for (std::size_t i = 0; i < kLines; ++i) {
        text += static_cast<char>('0' + i % 10);
        text += '\n';
    }
    dir.Write("long0.txt", text);
    text.replace(text.size() - 2, 1, "x");
    dir.Write("bad0.txt", text);
    const LoaderForm form{"Long", 1 << 16, 1 << 10, 1 << 20};
    for (const char* name : {"long0.txt", "bad0.txt"}) {
        SCOPED_TRACE(name);
        const Outcome one = LoadSeries(dir.Path(name), form, 1);
        const Outcome many = LoadSeries(dir.Path(name), form, 4);
        EXPECT_EQ(many.error, one.error);
        EXPECT_EQ(many.line, one.line);
        EXPECT_EQ(many.samplesRead, one.samplesRead);
        test::ExpectSameRange(many.store, one.store, 2);
        const TGraphData& channel = many.store.GraphData[2].at(0);
        ASSERT_EQ(channel.Samples.size(), kLines);
        for (std::size_t i = 0; i < kLines; ++i) {
            const auto expected = static_cast<std::uint16_t>(i < channel.SamplesRead ? i % 10 : 0);
            ASSERT_EQ(channel.Samples[i], expected) << "sample " << i;
        }
    }
}

// The helpers run while a load does and end with it: completed, failed, cancelled, or
// prepared for and never loaded.
TEST(LoaderThreads, NoThreadOutlivesALoad)
{
    TempDir dir;
    for (int n = 0; n < 6; ++n) {
        dir.Write("ok" + std::to_string(n) + ".txt", Lines(4000, n));
        dir.Write("bad" + std::to_string(n) + ".txt", n == 3 ? "x\r\n" : Lines(4000, n));
    }
    const std::size_t before = ThreadCount();
    struct Case {
        const char* name;
        const char* file;
        bool cancel;
        bool prepareOnly;
    };
    const Case cases[] = {
        {"Completed", "ok0.txt", false, false},
        {"Failed", "bad0.txt", false, false},
        {"Cancelled", "ok0.txt", true, false},
        {"PreparedOnly", "ok0.txt", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Host : RecordingHost {
            bool cancel = false;
            bool LoadPulse(const LoadProgress& p) override { return cancel && p.channel >= 2; }
        } host;
        host.cancel = c.cancel;
        std::size_t during = 0;
        host.OnScanMax = [&] { during = std::max(during, ThreadCount()); };
        {
            ChannelLoader loader(64, 16, 150, 8);
            loader.Prepare(dir.Path(c.file));
            if (!c.prepareOnly) {
                ChannelStore store;
                try {
                    loader.Load(store, host, 0, {dir.Path(c.file)});
                } catch (const Exception&) {
                }
                EXPECT_EQ(ThreadCountAfterJoins(before), before);
                if (!c.cancel) {
                    EXPECT_GT(during, before);
                }
            }
        }
        EXPECT_EQ(ThreadCountAfterJoins(before), before);
    }
}

} // namespace
} // namespace orvalis
