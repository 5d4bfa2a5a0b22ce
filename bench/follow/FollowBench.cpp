// Following a log while it is written: the window's CPU time and the time from a write
// to the new scan on screen, and what an append costs a byte against a load.
#include "ChannelLoader.h"
#include "FollowAppend.h"
#include "GeneratedSeries.h"
#include "MainUnit.h"
#include "RangeFollower.h"
#include "ScanTrackBar.h"
#include "WindowActions.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSlider>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace orvalis {
namespace {

using Clock = std::chrono::steady_clock;

bool Quick()
{
    const char* quick = std::getenv("ORVALIS_BENCH_QUICK");
    return quick && *quick && *quick != '0';
}

double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One scan (256 lines) of a channel, as a logger writes it.
std::string ScanOfLines(int round, int channel)
{
    std::string text;
    for (int j = 0; j < kScanLength; ++j)
        text += std::to_string((round * 7919 + channel * 131 + j * 37) % 65536) + "\r\n";
    return text;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 8 channels of 150 MB followed in the window while a writer appends range(0) scans of
// 256 lines to each every 200 ms for 12 s (2,000 scans, 3.5 MB, every 600 ms for 6 s;
// quick: 8 x 0.3 MB, 10 rounds). The window sits
// on the last scan, so every new scan moves the slider and paints. A timer ticking
// every 2 ms shows the longest time the window's thread was held up.
void BM_FollowLog(benchmark::State& state)
{
    constexpr int kChannels = 8;
    const int lines = Quick() ? 200 * kScanLength : 85'938 * kScanLength; // ~150 MB a file
    const auto scansPerRound = static_cast<int>(state.range(0));
    // Large appends come further apart than the settle time, so that each is one update.
    const auto period = std::chrono::milliseconds(scansPerRound > 1 ? 600 : 200);
    const int rounds = Quick() ? 10 : scansPerRound > 1 ? 10 : 60;
    bench::GeneratedSeries series(kChannels, lines);
    for (auto _ : state) {
        ChannelStore store;
        TMainForm window(store);
        WindowActions actions(window, store);
        window.show();
        actions.DropOnto(0, {QString::fromStdString(series.File(0))});
        actions.FollowAction().setChecked(true);
        ScanTrackBar& slider = *window.tbScanToGraph();
        const std::int32_t firstMax = slider.Max();
        slider.SetPosition(firstMax);
        QCoreApplication::processEvents();

        std::mutex lock;
        std::vector<Clock::time_point> written(static_cast<std::size_t>(rounds));
        std::vector<double> latencies;
        std::size_t seen = 0; // rounds whose scan has been painted
        const QMetaObject::Connection painted =
            QObject::connect(&window, &TMainForm::ScanChanged, [&] {
                const Clock::time_point now = Clock::now();
                std::lock_guard<std::mutex> guard(lock);
                while (seen < written.size() &&
                       slider.Position() >= firstMax + std::int32_t(seen + 1) * scansPerRound &&
                       written[seen] != Clock::time_point()) {
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(now - written[seen]).count());
                    ++seen;
                }
            });

        std::atomic<bool> done = false;
        double writerCpu = 0;
        const double cpuBefore = ProcessCpuSeconds();
        const Clock::time_point start = Clock::now();
        std::thread writer([&] {
            const double before = ThreadCpuSeconds();
            for (int round = 0; round < rounds; ++round) {
                std::this_thread::sleep_until(start + period * round);
                {
                    std::lock_guard<std::mutex> guard(lock);
                    written[std::size_t(round)] = Clock::now();
                }
                for (int c = 0; c < kChannels; ++c) {
                    QFile file(QString::fromStdString(series.File(c)));
                    if (!file.open(QIODevice::Append))
                        continue;
                    for (int k = 0; k < scansPerRound; ++k)
                        file.write(
                            QByteArray::fromStdString(ScanOfLines(round * scansPerRound + k, c)));
                }
            }
            writerCpu = ThreadCpuSeconds() - before;
            done = true;
        });
        // The window's own event loop, idle between events, until the writer is done and
        // its last scan painted (or clearly never will be).
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            const bool late = Clock::now() - start > period * rounds + std::chrono::seconds(5);
            std::lock_guard<std::mutex> guard(lock);
            if (done && (seen == written.size() || late))
                loop.quit();
        });
        poll.start(50);
        double longestGap = 0;
        Clock::time_point lastTick = Clock::now();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            longestGap = std::max(
                longestGap, std::chrono::duration<double, std::milli>(now - lastTick).count());
            lastTick = now;
        });
        tick.start(2);
        loop.exec();
        writer.join();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const double windowCpu = ProcessCpuSeconds() - cpuBefore - writerCpu;
        QObject::disconnect(painted);
        state.SetIterationTime(elapsed);
        state.counters["window_cpu_s"] = windowCpu;
        state.counters["cpu_share_of_core"] = windowCpu / elapsed;
        state.counters["latency_median_ms"] = Median(latencies);
        state.counters["latency_max_ms"] =
            latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
        state.counters["longest_hold_ms"] = longestGap;
        state.counters["rounds_painted"] = double(seen);
        state.counters["rounds"] = rounds;
        state.counters["settle_ms"] = RangeFollower::kSettleMs;
        state.counters["log_MB"] = double(series.Bytes()) / 1e6;
    }
}
BENCHMARK(BM_FollowLog)
    ->Arg(1)
    ->Arg(2000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

class NoHost : public LoaderHost {
public:
    void SetScanMax(std::int32_t) override {}
    void RequestRepaint() override {}
    void SetGraphHeight(std::int32_t) override {}
};

// One append of range(0) bytes to each of 8 channels (read, checked and applied, as the
// window does), per byte against a load of the same series' bytes in the same run.
void BM_AppendAgainstLoad(benchmark::State& state)
{
    constexpr int kChannels = 8;
    const auto appendBytes = static_cast<std::size_t>(state.range(0));
    const int lines = Quick() ? 4 * kScanLength : 16'384 * kScanLength; // ~29 MB a file
    bench::GeneratedSeries series(kChannels, lines);
    ChannelStore store;
    NoHost host;
    ChannelLoader loader;
    const Clock::time_point loadStart = Clock::now();
    const double loadCpuStart = ProcessCpuSeconds();
    loader.Load(store, host, 0, {series.File(0)});
    const double loadCpu = ProcessCpuSeconds() - loadCpuStart;
    const double loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();
    SeriesReadMarks marks = loader.Marks();
    // Whole lines, up to appendBytes.
    std::string text;
    for (int j = 0;; ++j) {
        const std::string line = std::to_string((j * 7919) % 65536) + "\r\n";
        if (text.size() + line.size() > appendBytes)
            break;
        text += line;
    }
    double appendSeconds = 0;
    double applySeconds = 0;
    double appendCpu = 0;
    std::uint64_t appended = 0;
    AppendBuffer buffer; // kept from round to round, as the follower keeps it
    for (auto _ : state) {
        state.PauseTiming();
        for (int c = 0; c < kChannels; ++c) {
            QFile file(QString::fromStdString(series.File(c)));
            if (file.open(QIODevice::Append))
                file.write(text.data(), qint64(text.size()));
        }
        state.ResumeTiming();
        const Clock::time_point begin = Clock::now();
        const double cpuBegin = ProcessCpuSeconds();
        std::vector<ChannelAppend> appends;
        for (int c = 0; c < kChannels; ++c)
            appends.push_back(ReadAppend(series.File(c), marks[std::size_t(c)], buffer));
        for (int c = 0; c < kChannels; ++c)
            while (
                !MakeRoom(store.GraphData[0][std::size_t(c)], appends[std::size_t(c)], 1 << 20)) {
            }
        const Clock::time_point read = Clock::now();
        ApplyAppends(store, host, 0, appends, marks);
        const Clock::time_point end = Clock::now();
        appendCpu += ProcessCpuSeconds() - cpuBegin;
        appendSeconds += std::chrono::duration<double>(end - begin).count();
        applySeconds += std::chrono::duration<double>(end - read).count();
        appended += std::uint64_t(kChannels) * text.size();
    }
    const double loadRate = double(series.Bytes()) / loadSeconds;
    const double appendRate = double(appended) / appendSeconds;
    state.counters["append_MB_per_s"] = appendRate / 1e6;
    state.counters["load_MB_per_s"] = loadRate / 1e6;
    state.counters["append_cost_vs_load_per_byte"] = loadRate / appendRate;
    // CPU time a byte: the load's threads work in parallel, an append on one thread.
    state.counters["append_cpu_vs_load_cpu_per_byte"] =
        (appendCpu / double(appended)) / (loadCpu / double(series.Bytes()));
    state.counters["apply_ms_per_append"] = 1e3 * applySeconds / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(appended));
}
BENCHMARK(BM_AppendAgainstLoad)
    ->Arg(2 << 10)
    ->Arg(64 << 10)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMicrosecond);

// One paint of the scan slider at range(0) scans, against a plain slider with a tick
// per scan (range(1) = 1) in the same run: every step of the slider paints it.
void BM_SliderPaint(benchmark::State& state)
{
    const auto max = static_cast<std::int32_t>(state.range(0));
    ScanTrackBar bar;
    QSlider plain(Qt::Horizontal);
    plain.setTickPosition(QSlider::TicksBelow);
    plain.setTickInterval(1);
    plain.setRange(0, max);
    bar.SetMax(max);
    QSlider& slider = state.range(1) ? plain : static_cast<QSlider&>(bar);
    slider.resize(337, 45);
    QImage image(slider.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        slider.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(state.range(1) ? "plain slider" : "scan slider");
}
BENCHMARK(BM_SliderPaint)
    ->ArgsProduct({{118, 86'000, 690'000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orvalis

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
