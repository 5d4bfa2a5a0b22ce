#include "ChannelLoader.h"
#include "ChannelReader.h"
#include "Errors.h"
#include "GeneratedSeries.h"
#include "LoadSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

using orvalis::bench::GeneratedSeries;

using orvalis::bench::NullHost;
using orvalis::bench::StatusBytes;

const GeneratedSeries& Series()
{
    static const GeneratedSeries series;
    return series;
}

// Starts a new peak of the resident set (Linux 4.0 and later).
void ResetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Reading the files through the loader's reader and counting lines, nothing else:
// the first of the loader's two passes over each file.
void BM_ReadFiles(benchmark::State& state)
{
    const GeneratedSeries& series = Series();
    orvalis::ChannelReader reader;
    for (auto _ : state) {
        for (int n = 0; n < orvalis::bench::kChannels; ++n) {
            benchmark::DoNotOptimize(reader.Open(series.File(n)));
            reader.Close();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * series.Bytes()));
}
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole drop of the series onto one range, page cache warm. The first load of
// each run is not timed; the first of the process gives the peak memory of a load.
void BM_LoadChannelSet(benchmark::State& state)
{
    const GeneratedSeries& series = Series();
    const std::vector<std::string> drop = {series.File(0)};
    orvalis::ChannelStore store;
    NullHost host;
    // Later runs reuse the memory the first one left in the heap: measure the first.
    static double peak = -1;
    const double rssBefore = StatusBytes("VmRSS");
    ResetPeakRss();
    orvalis::LoadChannelSet(store, host, 0, drop);
    if (peak < 0)
        peak = StatusBytes("VmHWM") - rssBefore;

    for (auto _ : state)
        orvalis::LoadChannelSet(store, host, 0, drop);

    const double storeBytes = static_cast<double>(series.Samples()) * 4.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * series.Bytes()));
    state.counters["samples"] = benchmark::Counter(
        static_cast<double>(state.iterations() * series.Samples()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["target_MB"] = (storeBytes + 32e6) / 1e6;
}
BENCHMARK(BM_LoadChannelSet)->Unit(benchmark::kMillisecond)->UseRealTime();

// Building the min/max levels of the loaded series' scan records again, as every load
// does once a channel's records are complete: its share of BM_LoadChannelSet's time.
void BM_BuildScanLevels(benchmark::State& state)
{
    const GeneratedSeries& series = Series();
    orvalis::ChannelStore store;
    NullHost host;
    orvalis::LoadChannelSet(store, host, 0, {series.File(0)});
    constexpr int kLoads = 3;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoads; ++i)
        orvalis::LoadChannelSet(store, host, 0, {series.File(0)});
    const double load =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kLoads;
    double built = 0;
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        for (orvalis::TGraphData& channel : store.GraphData[0]) {
            channel.Levels.Clear();
            channel.Levels.RefreshFrom(channel.Scans, 0);
        }
        built += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    }
    state.counters["share_of_load"] = built / double(state.iterations()) / load;
}
BENCHMARK(BM_BuildScanLevels)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One line of 16 MiB: digits (rejected), zeros then 5, spaces then 7 (both loaded).
// Its MB/s beside BM_LoadChannelSet's shows that a long line costs what ordinary
// lines of its size cost.
void BM_LongLine(benchmark::State& state)
{
    static const char* const kinds[] = {"digits", "zeros then 5", "spaces then 7"};
    const auto kind = static_cast<std::size_t>(state.range(0));
    const std::size_t length = std::size_t{16} << 20;
    const std::string text = kind == 0   ? std::string(length, '1') + "\r\n"
                             : kind == 1 ? std::string(length, '0') + "5\r\n"
                                         : std::string(length, ' ') + "7\r\n";
    const GeneratedSeries folder(0, 0);
    const std::string file = folder.File(0);
    std::ofstream(file, std::ios::binary) << text;
    orvalis::ChannelStore store;
    NullHost host;
    for (auto _ : state) {
        try {
            orvalis::LoadChannelSet(store, host, 0, {file});
        } catch (const orvalis::Exception&) {
        }
    }
    state.SetLabel(kinds[kind]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LongLine)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
