#include "ChannelStore.h"
#include "Overview.h"
#include "RatioReport.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace orvalis {
namespace {

// ORVALIS_BENCH_QUICK=1 (the tests' run): the same cases on tiny data.
bool Quick()
{
    const char* quick = std::getenv("ORVALIS_BENCH_QUICK");
    return quick && *quick && std::string(quick) != "0";
}

constexpr std::int32_t kColumns = 1024;

struct LogShape {
    int channels;
    std::size_t scans;
};

// 100 channels x 40,000 scans, and 8 channels x 4,000,000 scans (a billion samples
// each): made as scan records, as a load would leave them, without their samples.
LogShape Shape(std::int64_t set)
{
    if (Quick())
        return set == 0 ? LogShape{4, 2000} : LogShape{2, 40000};
    return set == 0 ? LogShape{100, 40000} : LogShape{8, 4000000};
}

struct GeneratedLog {
    ChannelStore store;
};

const GeneratedLog& Log(std::int64_t set)
{
    static GeneratedLog logs[2];
    static bool made[2] = {false, false};
    GeneratedLog& log = logs[set];
    if (made[set])
        return log;
    made[set] = true;
    const LogShape shape = Shape(set);
    std::mt19937 random(std::uint32_t(7 + set));
    for (int c = 0; c < shape.channels; ++c) {
        TGraphData& channel = log.store.GraphData[std::size_t(c % kRangeCount)].emplace_back();
        channel.FileName = "channel" + std::to_string(c) + ".txt";
        channel.Span = 65535;
        channel.Scans.resize(shape.scans);
        for (std::size_t k = 0; k < shape.scans; ++k) {
            const auto base = std::uint16_t(random() % 60000);
            channel.Scans.Record(k) = {base, std::uint16_t(random() % (65536 - base))};
        }
    }
    for (TGraphList& list : log.store.GraphData)
        for (TGraphData& channel : list)
            channel.Levels.RefreshFrom(channel.Scans, 0);
    return log;
}

// Zoom z shows a quarter of the scans of zoom z - 1, down to one scan a column.
std::int64_t ZoomSpan(std::size_t scans, std::int64_t zoom)
{
    return std::max<std::int64_t>(kColumns, std::int64_t(scans >> (2 * zoom)));
}

// One redraw of the overview, 1,024 envelope columns wide, at one zoom, in the middle
// of the log; the current scan moves between redraws as the slider would move it.
void BM_OverviewRedraw(benchmark::State& state)
{
    const GeneratedLog& log = Log(state.range(0));
    const LogShape shape = Shape(state.range(0));
    const std::vector<OverviewChannel> channels = OverviewChannels(log.store);
    const std::int64_t span = ZoomSpan(shape.scans, state.range(1));
    const std::int64_t first = (std::int64_t(shape.scans) - span) / 2;
    const std::int32_t left = DrawOverview(channels, kColumns, 0).left;
    std::int32_t scan = std::int32_t(first);
    for (auto _ : state) {
        const Overview overview =
            DrawOverview(channels, kColumns + left, scan, {first, first + span});
        benchmark::DoNotOptimize(overview.image.constBits());
        scan = std::int32_t(first + (scan - first + 97) % span);
    }
    state.counters["scans/column"] = double(span) / kColumns;
    state.SetLabel(std::to_string(shape.channels) + " x " + std::to_string(shape.scans));
}

// 8 channels x 10,000,000 samples, as a load leaves them (samples, records, levels): a
// noise floor with a burst every 100,000 samples.
const ChannelStore& SampleLog()
{
    static const ChannelStore store = [] {
        ChannelStore made;
        const int channels = Quick() ? 2 : 8;
        const std::size_t samples = Quick() ? 100'000 : 10'000'000;
        std::mt19937 random(17);
        for (int c = 0; c < channels; ++c) {
            TGraphData& channel = made.GraphData[std::size_t(c % kRangeCount)].emplace_back();
            channel.FileName = "burst" + std::to_string(c) + ".txt";
            channel.Samples.resize(samples);
            for (std::size_t i = 0; i < samples; ++i) {
                const bool burst = i % 100'000 < 2'000;
                channel.Samples[i] =
                    std::uint16_t(burst ? 20'000 + random() % 40'000 : 30'000 + random() % 512);
            }
            channel.Scans.resize((samples + kScanLength - 1) / kScanLength);
            std::uint16_t lo = 65535;
            std::uint16_t hi = 0;
            for (std::size_t k = 0; k < channel.Scans.size(); ++k) {
                const auto from = channel.Samples.begin() + std::ptrdiff_t(k * kScanLength);
                const auto to = channel.Samples.begin() +
                                std::ptrdiff_t(std::min(samples, (k + 1) * kScanLength));
                const auto [a, b] = std::minmax_element(from, to);
                channel.Scans.Record(k) = {*a, std::uint16_t(*b - *a)};
                lo = std::min(lo, *a);
                hi = std::max(hi, *b);
            }
            channel.Baseline = lo;
            channel.Span = std::uint16_t(hi - lo);
            channel.Levels.RefreshFrom(channel.Scans, 0);
        }
        return made;
    }();
    return store;
}

// Every zoom level of the window: the whole log and one scan a column as scans, then as
// samples 256, 16 and 1 samples a column, 4 and 16 columns a sample; in the middle of
// the log, the current scan moving between redraws as the slider would move it.
void BM_SampleOverviewRedraw(benchmark::State& state)
{
    const ChannelStore& store = SampleLog();
    const std::vector<OverviewChannel> channels = OverviewChannels(store);
    const auto scans = std::int64_t(channels.front().scans);
    const std::int32_t left = DrawOverview(channels, kColumns, 0).left;
    const std::int64_t level = state.range(0);
    // Samples a column, as a fraction: kColumns * perColumn / 16 samples in view.
    constexpr std::int64_t kSixteenths[] = {0, 0, 256 * 16, 16 * 16, 16, 4, 1};
    std::int64_t firstScan = 0;
    std::int64_t endScan = scans;
    OverviewSamples samples;
    if (level == 1) {
        firstScan = (scans - kColumns) / 2;
        endScan = firstScan + kColumns;
    } else if (level >= 2) {
        const std::int64_t shown = kColumns * kSixteenths[level] / 16;
        samples.first = (scans * kScanLength - shown) / 2;
        samples.end = samples.first + shown;
        firstScan = samples.first / kScanLength;
        endScan = (samples.end + kScanLength - 1) / kScanLength;
    }
    std::int32_t scan = std::int32_t(firstScan);
    for (auto _ : state) {
        const Overview overview =
            level < 2 ? DrawOverview(channels, kColumns + left, scan, {firstScan, endScan})
                      : DrawSampleOverview(channels, kColumns + left, scan, samples, 0,
                                           std::nullopt, samples.first + 3);
        benchmark::DoNotOptimize(overview.image.constBits());
        scan = std::int32_t(firstScan + (scan - firstScan + 1) % (endScan - firstScan));
    }
    state.counters["samples/column"] = level < 2
                                           ? double(endScan - firstScan) * kScanLength / kColumns
                                           : double(kSixteenths[level]) / 16;
    state.SetLabel(std::to_string(channels.size()) + " x " +
                   std::to_string(store.GraphData[0][0].Samples.size()) + " samples");
}

// The floor: an image of the overview's size filled once.
void BM_FillOverviewSizedImage(benchmark::State& state)
{
    const LogShape shape = Shape(state.range(0));
    for (auto _ : state) {
        QImage image(kColumns, OverviewMinimumHeight(std::size_t(shape.channels)),
                     QImage::Format_RGB32);
        image.fill(kOverviewBackground);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Building every channel's levels from its records, and what they hold against the
// records themselves.
void BM_BuildLevels(benchmark::State& state)
{
    GeneratedLog& log = const_cast<GeneratedLog&>(Log(state.range(0)));
    std::size_t records = 0;
    std::size_t levelBytes = 0;
    for (auto _ : state) {
        records = 0;
        levelBytes = 0;
        for (TGraphList& list : log.store.GraphData)
            for (TGraphData& channel : list) {
                channel.Levels.Clear();
                channel.Levels.RefreshFrom(channel.Scans, 0);
                records += channel.Scans.size();
                levelBytes += channel.Levels.Bytes();
            }
    }
    state.counters["records/s"] =
        benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["levels/records memory"] =
        double(levelBytes) / double(records * sizeof(ScanRecord));
}

void ZoomArgs(benchmark::internal::Benchmark* b)
{
    for (std::int64_t set = 0; set < 2; ++set)
        for (std::int64_t z = 0; ZoomSpan(Shape(set).scans, z - 1) > kColumns || z == 0; ++z)
            b->Args({set, z});
}

BENCHMARK(BM_OverviewRedraw)->Apply(ZoomArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleOverviewRedraw)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillOverviewSizedImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLevels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvalis

int main(int argc, char** argv)
{
    return orvalis::bench::RunWithRatios(
        argc, argv,
        {{"BM_OverviewRedraw/0/0", "BM_FillOverviewSizedImage/0"},
         {"BM_OverviewRedraw/1/0", "BM_FillOverviewSizedImage/1"}});
}
