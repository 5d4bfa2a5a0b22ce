// Statistics, find and CSV export over a long log, against what they are measured by:
// reading every sample once, loading the same log, and making the scan records alone;
// statistics and find past a million scans on 1, 4 and every usable thread.
#include "ChannelLoader.h"
#include "ChannelScans.h"
#include "CsvFile.h"
#include "GeneratedSeries.h"
#include "RatioReport.h"
#include "ReplacedFile.h"
#include "ScanFind.h"
#include "SpanStatistics.h"
#include "WorkerPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace orvalis {
namespace {

// ORVALIS_BENCH_QUICK=1 (the tests' run): the same cases on tiny data.
bool Quick()
{
    const char* quick = std::getenv("ORVALIS_BENCH_QUICK");
    return quick && *quick && std::string(quick) != "0";
}

int Channels()
{
    return 8;
}

int SamplesPerChannel()
{
    return Quick() ? 20'000 : 10'000'000;
}

// The 8 x 10 M series as text files, and the store they load into.
struct LoadedLog {
    bench::GeneratedSeries series{Channels(), SamplesPerChannel()};
    ChannelStore store;

    LoadedLog() { Load(store); }
    void Load(ChannelStore& into) const
    {
        struct Host : LoaderHost {
            void SetScanMax(std::int32_t) override {}
            void RequestRepaint() override {}
            void SetGraphHeight(std::int32_t) override {}
        } host;
        LoadChannelSet(into, host, 0, {series.File(0)});
    }
};

const LoadedLog& Log()
{
    static const auto log = std::make_unique<LoadedLog>();
    return *log;
}

void BM_SummaryWholeLog(benchmark::State& state)
{
    const ChannelStore& store = Log().store;
    std::size_t samples = 0;
    std::size_t sumBytes = 0;
    for (const TGraphData& channel : store.GraphData[0]) {
        samples += channel.Samples.size();
        sumBytes += channel.Sums.Bytes();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(SpanStatistics(store, {}));
    state.counters["sumBytesPerSample"] = double(sumBytes) / double(samples);
    state.counters["samples"] = double(samples);
}
BENCHMARK(BM_SummaryWholeLog)->Unit(benchmark::kMillisecond);

// A span of 1,001 scans in the middle, the "Done when" one.
void BM_SummarySpan(benchmark::State& state)
{
    const ScanSpan span = Quick() ? ScanSpan{12, 30} : ScanSpan{12'000, 13'000};
    for (auto _ : state)
        benchmark::DoNotOptimize(SpanStatistics(Log().store, span));
}
BENCHMARK(BM_SummarySpan)->Unit(benchmark::kMillisecond);

// The baseline: every sample of the log read once for its sum and sum of squares.
void BM_ReadAllSamples(benchmark::State& state)
{
    for (auto _ : state) {
        std::uint64_t total = 0;
        for (const TGraphData& channel : Log().store.GraphData[0]) {
            const std::size_t n = channel.Samples.size();
            for (std::size_t first = 0; first < n; first += kScanLength) {
                const ScanSum s = SumOfScan(channel.Samples.data() + first,
                                            std::min<std::size_t>(kScanLength, n - first));
                total += s.sum + s.squares;
            }
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadAllSamples)->Unit(benchmark::kMillisecond);

// The load of the same log, page cache warm: the export's measure.
void BM_LoadSeries(benchmark::State& state)
{
    for (auto _ : state) {
        ChannelStore store;
        Log().Load(store);
        benchmark::DoNotOptimize(store.MaxSpan);
    }
}
BENCHMARK(BM_LoadSeries)->Unit(benchmark::kMillisecond)->UseRealTime();

// The folder an export is written into: the temporary folder (TMPDIR, else /tmp), or the
// tmpfs at /dev/shm, as /tmp is on many systems; empty when that is not a tmpfs.
std::filesystem::path ExportFolder(bool tmpfs)
{
    if (!tmpfs)
        return std::filesystem::temp_directory_path();
    struct statfs shm {};
    if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC)
        return {};
    return "/dev/shm";
}

// `write` into a file of that folder, again and again; the file's size as "MB".
template <typename Write>
void WriteFiles(benchmark::State& state, bool tmpfs, const char* name, const Write& write)
{
    const std::filesystem::path folder = ExportFolder(tmpfs);
    if (folder.empty()) {
        state.SkipWithError("/dev/shm is not a tmpfs");
        return;
    }
    const std::string path = (folder / ("orvalis-bench-" + std::string(name) + "-" +
                                        std::to_string(::getpid()) + ".csv"))
                                 .string();
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        write(path);
        state.PauseTiming();
        bytes = std::filesystem::file_size(path);
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

void ExportCsv(benchmark::State& state, bool tmpfs)
{
    WriteFiles(state, tmpfs, "plain",
               [](const std::string& path) { SaveCsv(Log().store, {}, path); });
}
void BM_ExportCsv(benchmark::State& state)
{
    ExportCsv(state, false);
}
void BM_ExportCsvOnTmpfs(benchmark::State& state)
{
    ExportCsv(state, true);
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportCsvOnTmpfs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The export's rows formatted and handed to a sink that keeps nothing: the export without
// its file.
void BM_FormatCsv(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        WriteCsv(Log().store, {}, [&bytes](const char*, std::size_t size) { bytes += size; });
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_FormatCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// The export's text, formatted beforehand, written as the export writes it (pieces of
// 1 MB into a file that replaces its target): the file alone, the least an export costs.
void WriteCsvText(benchmark::State& state, bool tmpfs)
{
    static const std::string text = [] {
        std::string made;
        WriteCsv(Log().store, {},
                 [&made](const char* data, std::size_t size) { made.append(data, size); });
        return made;
    }();
    WriteFiles(state, tmpfs, "text", [](const std::string& path) {
        ReplacedFile file(path);
        constexpr std::size_t kPiece = std::size_t{1} << 20;
        for (std::size_t at = 0; at < text.size(); at += kPiece)
            file.Write(text.data() + at, std::min(kPiece, text.size() - at));
        file.Commit();
    });
}
void BM_WriteCsvText(benchmark::State& state)
{
    WriteCsvText(state, false);
}
void BM_WriteCsvTextOnTmpfs(benchmark::State& state)
{
    WriteCsvText(state, true);
}
BENCHMARK(BM_WriteCsvText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteCsvTextOnTmpfs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same export in seconds and volts: a time column and every channel calibrated, each
// the shortest text of a double, against the raw columns' table of digits.
void BM_ExportCsvInUnits(benchmark::State& state)
{
    static const auto store = [] {
        auto calibrated = std::make_unique<ChannelStore>(Log().store);
        SetRangeRate(*calibrated, 0, 10000);
        SetChannelCalibration(*calibrated, 0, std::nullopt, {0.00015259, -5, "V"});
        return calibrated;
    }();
    WriteFiles(state, false, "units", [](const std::string& path) {
        SaveCsv(*store, {}, path, {}, CsvOptions{false, true, true});
    });
}
BENCHMARK(BM_ExportCsvInUnits)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan records of 10 M samples as the loader makes them, without and with the sums:
// the load's added work.
void ScanRecordsOf(benchmark::State& state, bool sums)
{
    const TGraphData& source = Log().store.GraphData[0][0];
    const std::size_t n = source.Samples.size();
    const std::size_t scans = (n + kScanLength - 1) / kScanLength;
    BigVector<ScanRecord> records(scans);
    ScanSums made;
    made.Reset(scans);
    for (auto _ : state) {
        for (std::size_t k = 0; k < scans; ++k) {
            const std::size_t first = k * kScanLength;
            const std::size_t got = std::min<std::size_t>(kScanLength, n - first);
            if (sums)
                FillScan(records[k], made, k, source.Samples.data() + first, got);
            else
                FillScan(records[k], source.Samples.data() + first, got);
            FinishScan(records[k]);
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(made.At(scans - 1));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
void BM_ScanRecords(benchmark::State& state)
{
    ScanRecordsOf(state, false);
}
void BM_ScanRecordsAndSums(benchmark::State& state)
{
    ScanRecordsOf(state, true);
}
BENCHMARK(BM_ScanRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRecordsAndSums)->Unit(benchmark::kMillisecond);

// A log past the least run that is split: 8 channels x 40,960,000 random samples (1.28 M
// scans in all), with the records and sums a load makes, built in memory.
struct LongLog {
    ChannelStore store;
    std::size_t scans = 0;

    LongLog()
    {
        const std::size_t samples = Quick() ? 40'960 : 40'960'000;
        std::uint32_t state = 12345;
        for (int c = 0; c < Channels(); ++c) {
            TGraphData& channel = store.GraphData[0].emplace_back();
            channel.FileName = "long" + std::to_string(c) + ".txt";
            channel.Samples.resize(samples);
            for (std::uint16_t& v : channel.Samples) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                v = static_cast<std::uint16_t>(state);
            }
            const std::size_t count = samples / kScanLength;
            channel.Scans.resize(count);
            channel.Sums.Reset(count);
            for (std::size_t k = 0; k < count; ++k) {
                FillScan(channel.Scans.Record(k), channel.Sums, k,
                         channel.Samples.data() + k * kScanLength, kScanLength);
                FinishScan(channel.Scans.Record(k));
            }
            channel.Sums.Cover(count);
            channel.Levels.RefreshFrom(channel.Scans, 0);
            scans += count;
        }
    }
};

const LongLog& Long()
{
    static const auto log = std::make_unique<LongLog>();
    return *log;
}

// Arg: threads, 0 for every usable one; the least run split is the programs' own.
ScanSplit SplitOf(const benchmark::State& state)
{
    const auto threads = static_cast<std::size_t>(state.range(0));
    return {threads == 0 ? UsableThreads() : threads, ScanSplit::kLeastScans,
            ScanSplit::kStartScans};
}

void ThreadArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(4)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_SummaryLongLog(benchmark::State& state)
{
    const ScanSplit split = SplitOf(state);
    const ChannelStore& store = Long().store; // made before the timing starts
    for (auto _ : state)
        benchmark::DoNotOptimize(SpanStatistics(store, {}, split));
    state.counters["scans"] = double(Long().scans);
    state.counters["threads"] = double(split.threads);
}
BENCHMARK(BM_SummaryLongLog)->Apply(ThreadArgs);

// Find over the long log's 1.28 M scan records, "any channel", the only match in the last
// scan of the last channel: every record is read.
void BM_FindLongLog(benchmark::State& state)
{
    static const ChannelStore store = [] {
        ChannelStore made(Long().store);
        for (TGraphData& channel : made.GraphData[0])
            for (std::size_t k = 0; k < channel.Scans.size(); ++k)
                channel.Scans.Record(k) = ScanRecord{static_cast<std::uint16_t>(1000 + k % 7), 500};
        TGraphData& last = made.GraphData[0].back();
        last.Scans.Record(last.Scans.size() - 1).DataSpan = 9000;
        return made;
    }();
    const ScanSplit split = SplitOf(state);
    const FindQuery query{true, 0, 0, FindQuery::Condition::Above, 5000};
    std::optional<std::size_t> found;
    for (auto _ : state) {
        found = FindNextScan(store, query, 0, Long().scans, split);
        benchmark::DoNotOptimize(found);
    }
    state.counters["scans"] = double(Long().scans);
    state.counters["found"] = found ? double(*found) : -1;
    state.counters["threads"] = double(split.threads);
}
BENCHMARK(BM_FindLongLog)->Apply(ThreadArgs);

} // namespace
} // namespace orvalis

int main(int argc, char** argv)
{
    return orvalis::bench::RunWithRatios(
        argc, argv,
        {{"BM_SummaryWholeLog", "BM_ReadAllSamples"},
         {"BM_ExportCsv/real_time", "BM_LoadSeries/real_time"},
         {"BM_ExportCsv/real_time", "BM_WriteCsvText/real_time"},
         {"BM_ExportCsvOnTmpfs/real_time", "BM_LoadSeries/real_time"},
         {"BM_ExportCsvOnTmpfs/real_time", "BM_WriteCsvTextOnTmpfs/real_time"},
         {"BM_ExportCsvInUnits/real_time", "BM_ExportCsv/real_time"},
         {"BM_ScanRecordsAndSums", "BM_ScanRecords"}});
}
