// The other formats against their baselines, in one run: a sound file against
// `cat FILE > /dev/null` (FLAC against libsndfile's own decoding), a table against the
// text loader per byte of the same values, a compressed series against `gzip -dc` and
// `zstd -dc`. Each load also reports the memory it took beyond its store.
#include "BigBlockAllocator.h"
#include "ChannelLoader.h"
#include "GeneratedSeries.h"
#include "LoadSupport.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orvalis::bench::GeneratedSeries;

using orvalis::bench::NullHost;
using orvalis::bench::StatusBytes;

// Measures how fast ChannelLoader reads each file format and sets it against a baseline for the
// same data. TheFiles() writes one set of values in all the formats at its first use, ahead of the
// timed loops, and the benchmarks share those files. The loads run in this process; their
// baselines are shell commands, libsndfile's decoder or the text load. Each benchmark reports its
// bytes processed, from which RatioReporter takes a time per byte and prints the ratios once all
// runs are done. A case and its baseline must therefore count bytes in a comparable way.
std::vector<std::uint16_t> ReadText(const std::string& file)
{
    std::ifstream in(file);
    std::vector<std::uint16_t> values;
    unsigned v = 0;
    while (in >> v)
        values.push_back(static_cast<std::uint16_t>(v));
    return values;
}

std::string Slurp(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spill(const std::string& file, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // Spill returns.
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The text series of GeneratedSeries, and the same values as one sound file of each
// kind, a CSV table and compressed copies of the series, beside it.
class Files {
public:
    Files() : series_(orvalis::bench::kChannels, Lines())
    {
        // The other files go into the series' own folder, which series_ must have made first; it
        // is declared before folder_ for that reason too.
        folder_ = std::filesystem::path(series_.File(0)).parent_path();
        std::vector<std::vector<std::uint16_t>> channels;
        for (int n = 0; n < orvalis::bench::kChannels; ++n)
            channels.push_back(ReadText(series_.File(n)));
        WriteSound(Path("rec.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels);
        WriteSound(Path("rec.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, channels);
        std::string raw;
        // One sample of each channel in turn makes a frame. The first channel's length rules the
        // loop, so the channels must be equally long.
        for (std::size_t i = 0; i < channels[0].size(); ++i)
            for (const auto& channel : channels) {
                // Flipping the top bit turns the unsigned value into the signed one less 32,768:
                // 32,768 becomes 0 and 0 becomes -32,768, as in WriteSound. The low byte is
                // written first.
                const auto s = static_cast<std::uint16_t>(channel[i] ^ 0x8000);
                raw += static_cast<char>(s & 0xFF);
                raw += static_cast<char>(s >> 8);
            }
        Spill(Path("cap.bin"), raw);
        // The header names four columns while a row has one value per channel, so it has to change
        // along with kChannels.
        std::string csv = "a,b,c,d\n";
        for (std::size_t i = 0; i < channels[0].size(); ++i)
            for (std::size_t k = 0; k < channels.size(); ++k)
                csv += std::to_string(channels[k][i]) + (k + 1 < channels.size() ? "," : "\n");
        Spill(Path("table.csv"), csv);
        std::filesystem::create_directories(Path("gz"));
        std::filesystem::create_directories(Path("zst"));
        for (int n = 0; n < orvalis::bench::kChannels; ++n) {
            const std::string text = Slurp(series_.File(n));
            // Compressed() builds these same paths again from the kind, so folder, stem and ending
            // must stay alike in both places.
            Spill(Path("gz/run" + std::to_string(n) + ".txt.gz"), Gzip(text));
            // The bound covers the worst case, so one call is enough; the string is then cut to
            // the size really written.
            std::string z(ZSTD_compressBound(text.size()), '\0');
            z.resize(ZSTD_compress(z.data(), z.size(), text.data(), text.size(), 3));
            Spill(Path("zst/run" + std::to_string(n) + ".txt.zst"), z);
        }
    }

    // Here the variable's mere presence selects the quick run, even when it is empty or "0".
    static int Lines() { return std::getenv("ORVALIS_BENCH_QUICK") ? 20'000 : 2'560'000; }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    const GeneratedSeries& Series() const { return series_; }
    std::string Compressed(const char* kind) const
    {
        std::string files;
        // Each path is led by a space, so callers append the list straight after the command's
        // options.
        for (int n = 0; n < orvalis::bench::kChannels; ++n)
            files += " " + Path(std::string(kind) + "/run" + std::to_string(n) + ".txt." + kind);
        return files;
    }

private:
    static void WriteSound(const std::string& file, int format,
                           const std::vector<std::vector<std::uint16_t>>& channels)
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = static_cast<int>(channels.size());
        info.format = format;
        SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
        if (!out)
            throw std::runtime_error(sf_strerror(nullptr));
        std::vector<short> frames;
        for (std::size_t i = 0; i < channels[0].size(); ++i)
            for (const auto& channel : channels)
                frames.push_back(static_cast<short>(channel[i] - 32768));
        // The count is in frames, not samples: one channel's length, though the buffer holds that
        // many for every channel.
        sf_writef_short(out, frames.data(), static_cast<sf_count_t>(channels[0].size()));
        sf_close(out);
    }
    static std::string Gzip(const std::string& text)
    {
        z_stream z{};
        // Adding 16 to the window bits of 15 asks zlib for a gzip header and trailer instead of
        // its own.
        deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        // The bound depends on the settings above, so it comes after the initialisation. With that
        // much room a single deflate call with Z_FINISH completes the stream.
        std::string out(deflateBound(&z, uLong(text.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = uInt(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        // total_out is the compressed size, read while the stream is still open.
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }

    GeneratedSeries series_;
    std::filesystem::path folder_;
};

const Files& TheFiles()
{
    static const Files files;
    return files;
}

void Shell(benchmark::State& state, const std::string& command, std::uint64_t bytes)
{
    // The time includes starting the shell and the program. A non-zero exit status marks the
    // benchmark as failed and ends its loop.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError(("failed: " + command).c_str());
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

// One load of the file into range 0, with the peak memory beyond the store it left.
void Load(benchmark::State& state, const std::string& file, std::uint64_t bytes)
{
    orvalis::ChannelLoader loader;
    NullHost host;
    // Lower than any real figure, so the first load always replaces it, even with a negative
    // difference.
    double over = -1e18;
    for (auto _ : state) {
        // Each load into fresh memory, as in a new process: nothing kept from the last.
        state.PauseTiming();
        orvalis::ReleaseKeptBigBlocks();
        // Sets the kernel's peak mark back to the present resident size, so that VmHWM below is
        // the peak of this load alone.
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = StatusBytes("VmRSS");
        state.ResumeTiming();
        orvalis::ChannelStore store;
        loader.Load(store, host, 0, {file});
        state.PauseTiming();
        double storeBytes = 0;
        for (const auto& channel : store.GraphData[0])
            storeBytes += double(channel.Samples.size()) * 2 + double(channel.Scans.size()) * 4;
        // With 20 MB resident before, a peak of 130 MB and a store of 100 MB, the load took 10 MB
        // beyond its store.
        over = std::max(over, StatusBytes("VmHWM") - before - storeBytes);
        // Emptied while the clock is stopped, so that freeing the samples is not counted as
        // loading. The timer must run again before the loop's next turn.
        store = orvalis::ChannelStore();
        state.ResumeTiming();
    }
    state.counters["overMB"] = over / 1e6;
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

std::uint64_t Size(const std::string& file)
{
    return std::filesystem::file_size(file);
}

void BM_CatWav(benchmark::State& state)
{
    const std::string f = TheFiles().Path("rec.wav");
    Shell(state, "cat " + f + " > /dev/null", Size(f));
}
void BM_CatRaw(benchmark::State& state)
{
    const std::string f = TheFiles().Path("cap.bin");
    Shell(state, "cat " + f + " > /dev/null", Size(f));
}
void BM_LoadRaw(benchmark::State& state)
{
    const std::string f = TheFiles().Path("cap.bin");
    orvalis::ChannelLoader loader;
    NullHost host;
    for (auto _ : state) {
        state.PauseTiming();
        orvalis::ReleaseKeptBigBlocks();
        state.ResumeTiming();
        orvalis::ChannelStore store;
        // Only the channel count is given; the other fields of the format keep their defaults,
        // which have to match how cap.bin was written.
        loader.LoadRaw(store, host, 0, f, orvalis::RawFormat{orvalis::bench::kChannels});
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * Size(f)));
}
void BM_LoadWav(benchmark::State& state)
{
    const std::string f = TheFiles().Path("rec.wav");
    Load(state, f, Size(f));
}
// libsndfile's own FLAC decoding, into one buffer of all frames.
void BM_DecodeFlac(benchmark::State& state)
{
    const std::string f = TheFiles().Path("rec.flac");
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* in = sf_open(f.c_str(), SFM_READ, &info);
        // The file is decoded piece by piece into this one block of 262,144 samples, which at four
        // channels is 65,536 frames a read. A read of 0 frames ends the loop.
        std::vector<short> block(std::size_t{1} << 18);
        const sf_count_t frames = sf_count_t(block.size()) / info.channels;
        while (sf_readf_short(in, block.data(), frames) > 0)
            benchmark::DoNotOptimize(block.data());
        sf_close(in);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * Size(f)));
}
void BM_LoadFlac(benchmark::State& state)
{
    const std::string f = TheFiles().Path("rec.flac");
    Load(state, f, Size(f));
}
void BM_LoadText(benchmark::State& state)
{
    // Naming the first file loads the whole series, so the bytes are those of all its files.
    Load(state, TheFiles().Series().File(0), TheFiles().Series().Bytes());
}
void BM_LoadCsv(benchmark::State& state)
{
    const std::string f = TheFiles().Path("table.csv");
    Load(state, f, Size(f));
}
void BM_GzipDc(benchmark::State& state)
{
    // Counted in bytes of the unpacked text, as in BM_LoadGzip, so the ratio does not depend on
    // how well the text was compressed.
    Shell(state, "gzip -dc" + TheFiles().Compressed("gz") + " > /dev/null",
          TheFiles().Series().Bytes());
}
void BM_LoadGzip(benchmark::State& state)
{
    Load(state, TheFiles().Path("gz/run0.txt.gz"), TheFiles().Series().Bytes());
}
void BM_ZstdDc(benchmark::State& state)
{
    Shell(state, "zstd -qdc" + TheFiles().Compressed("zst") + " > /dev/null",
          TheFiles().Series().Bytes());
}
void BM_LoadZstd(benchmark::State& state)
{
    Load(state, TheFiles().Path("zst/run0.txt.zst"), TheFiles().Series().Bytes());
}

// Wall time is needed throughout, because a command's work is done in a child process and would
// hardly show in this thread's CPU time.
BENCHMARK(BM_CatWav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFlac)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFlac)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipDc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZstdDc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadZstd)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each case's time per byte against its baseline's, from the same run (medians when
// repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The usual console lines are still printed; the code below only collects figures.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // This counter comes from SetBytesProcessed. A run without it, such as one that
            // failed, leaves no entry.
            const auto bytes = run.counters.find("bytes_per_second");
            if (bytes == run.counters.end() || bytes->second.value <= 0)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate;
            auto& slot = perByte_[run.run_name.function_name];
            // The first plain run fills the slot and later ones leave it, but a median replaces
            // it. 2e9 bytes a second become 0.5 ns a byte.
            if (median || slot.first == 0)
                slot = {1e9 / bytes->second.value, median};
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Case, baseline and goal. The goal is only printed beside the ratio: missing it does not
        // change the exit code.
        static const char* const kPairs[][3] = {
            {"BM_LoadWav", "BM_CatWav", "at most 2"},
            {"BM_LoadRaw", "BM_CatRaw", "at most 2"},
            {"BM_LoadFlac", "BM_DecodeFlac", "at most 1.3"},
            {"BM_LoadCsv", "BM_LoadText", "at most 1.5, per byte"},
            {"BM_LoadGzip", "BM_GzipDc", "at most 1.3"},
            {"BM_LoadZstd", "BM_ZstdDc", "at most 1.3"},
        };
        std::printf("\n%-14s %-14s %12s %12s %7s  goal\n", "case", "baseline", "case ns/B",
                    "base ns/B", "ratio");
        for (const auto& pair : kPairs) {
            const auto c = perByte_.find(pair[0]);
            const auto b = perByte_.find(pair[1]);
            // A filter may have left out one side; the pair is then dropped from the table.
            if (c == perByte_.end() || b == perByte_.end())
                continue;
            std::printf("%-14s %-14s %12.3f %12.3f %7.2f  %s\n", pair[0], pair[1], c->second.first,
                        b->second.first, c->second.first / b->second.first, pair[2]);
        }
    }

private:
    // Nanoseconds a byte by function name, and whether the figure is a median.
    std::map<std::string, std::pair<double, bool>> perByte_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Passed in place of the default console reporter, whose output it keeps by calling the base
    // class.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
