// The power spectral density of 8 channels x 10,000,000 samples at a segment of 4,096,
// against scipy.signal.welch over the same samples in the same run (a Python process of
// Debian's python3-scipy, the samples in float64 arrays before its clock starts), and
// the same Welch sums made with kissfft's transforms where it is installed.
#include "CsvExport.h"
#include "RatioReport.h"
#include "SpanSpectrum.h"
#include "SpectrumPlot.h"

#include <benchmark/benchmark.h>

#ifdef ORVALIS_BENCH_KISSFFT
#include <fftw3.h>
#include <kissfft/kiss_fftr.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace orvalis {
namespace {

// Times SpanSpectrum and the drawing of its curves over one generated log, which Log() builds at
// its first call and the benchmarks then share unchanged. The benchmarks fetch that log before
// their timed loops, so building it is not measured. The scipy figures come from one child process
// that reads a raw dump of the same samples, and BM_ScipyWelch replays them as manual times.
// WelchSums gives both FFT libraries the same window, segments and threads, so that only the
// transform object differs. main() pairs benchmarks by their registered names, so a name and its
// pair must change together.
bool Quick()
{
    const char* quick = std::getenv("ORVALIS_BENCH_QUICK");
    // Unset, empty and exactly "0" mean the full run; other values, "00" among them, mean the
    // quick one.
    return quick && *quick && std::string(quick) != "0";
}

constexpr int kChannels = 8;
constexpr std::size_t kSegment = 4096;

std::size_t SamplesPerChannel()
{
    // At half-overlapping segments of 4,096 the quick log gives (20,000 - 4,096) / 2,048 + 1 = 8
    // segments a channel, the full one 4,881.
    return Quick() ? 20'000 : 10'000'000;
}

// Random full-range samples with a tone per channel, made in memory.
ChannelStore MakeStore(std::size_t samples)
{
    ChannelStore store;
    // The seed is fixed and the state runs on from channel to channel: each run makes the same
    // log, while the channels differ in their noise.
    std::uint64_t state = 1;
    for (int c = 0; c < kChannels; ++c) {
        TGraphData channel;
        channel.FileName = "c" + std::to_string(c) + ".txt";
        channel.Samples.resize(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // Channel c turns by 0.01 * (c + 1) radians a sample, so at a segment of 4,096 its
            // peak lies near bin 6.5 * (c + 1): 4,096 * 0.01 / (2 * pi) = 6.5.
            const double tone = 8000 * std::sin(0.01 * (c + 1) * static_cast<double>(i));
            // The top 15 bits, since the low bits of a generator modulo 2^64 repeat after short
            // periods; less 16,384 they run from -16,384 to 16,383.
            const double noise = static_cast<double>(state >> 49) - 16384;
            // The sum stays between 32,768 - 8,000 - 16,384 = 8,384 and 32,768 + 8,000 + 16,383 =
            // 57,151. A larger tone or noise must keep within 0 to 65,535, as converting a double
            // outside that range is undefined.
            channel.Samples[i] = static_cast<std::uint16_t>(32768 + tone + noise);
        }
        store.GraphData[0].push_back(std::move(channel));
    }
    return store;
}

const ChannelStore& Log()
{
    static const auto store = std::make_unique<ChannelStore>(MakeStore(SamplesPerChannel()));
    return *store;
}

// Peak resident memory from here on, above what is resident now.
class PeakGrowth {
public:
    PeakGrowth()
    {
        // Writing 5 sets the kernel's peak mark (VmHWM) back to the present resident size. The
        // temporary stream closes at the end of the statement, so the reset is done before VmRSS
        // is read.
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = Field("VmRSS:");
    }
    double Megabytes() const { return static_cast<double>(Field("VmHWM:") - start_) / 1024.0; }

private:
    static long Field(const std::string& name)
    {
        // The file is read word by word, so the name must include its colon; the number after it
        // is in kB. A name that is not found gives 0.
        std::ifstream status("/proc/self/status");
        std::string word;
        while (status >> word)
            if (word == name) {
                long kb = 0;
                status >> kb;
                return kb;
            }
        return 0;
    }
    long start_ = 0;
};

// 1,000 scans in the middle of the log (the whole of the quick run's shorter log).
ScanSpan ThousandScans()
{
    // At 256 samples a scan the full log has 39,062 scans, which gives the span 19,031 to 20,030:
    // 1,000 scans with both ends counted.
    const std::size_t scans = SamplesPerChannel() / kScanLength;
    return scans > 1000 ? ScanSpan{scans / 2 - 500, scans / 2 + 499} : ScanSpan{};
}

// Arg: threads (0: every core).
void BM_SpanSpectrum(benchmark::State& state)
{
    const ChannelStore& store = Log();
    const SpectrumOptions options{kSegment, {}, static_cast<unsigned>(state.range(0))};
    double peak = 0;
    for (auto _ : state) {
        const PeakGrowth growth;
        const SpanSpectrumResult r = SpanSpectrum(store, {}, options);
        benchmark::DoNotOptimize(r.rows.data());
        // Memory the allocator kept from an earlier iteration makes later growth look smaller, so
        // the largest value is the one reported.
        peak = std::max(peak, growth.Megabytes());
    }
    state.counters["peakBeyondStoreMB"] = peak;
    state.counters["cores"] = std::thread::hardware_concurrency();
}
// The work runs on several threads, so wall time is what counts. UseRealTime also adds the
// "/real_time" that main() expects in the name.
BENCHMARK(BM_SpanSpectrum)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The longest segment on every core: the most memory a spectrum takes beyond the store.
void BM_SpanSpectrumLongestSegment(benchmark::State& state)
{
    const ChannelStore& store = Log();
    double peak = 0;
    for (auto _ : state) {
        const PeakGrowth growth;
        // The temporary result lives to the end of the full statement, so its data pointer is
        // still valid inside DoNotOptimize.
        benchmark::DoNotOptimize(SpanSpectrum(store, {}, {kMaxSpectrumSegment, {}, 0}).rows.data());
        peak = std::max(peak, growth.Megabytes());
    }
    state.counters["peakBeyondStoreMB"] = peak;
}
BENCHMARK(BM_SpanSpectrumLongestSegment)->Unit(benchmark::kMillisecond)->UseRealTime();

// A span of 1,000 scans of every channel, at the default segment, on every core.
void BM_SpanSpectrum1000Scans(benchmark::State& state)
{
    const ChannelStore& store = Log();
    const ScanSpan span = ThousandScans();
    for (auto _ : state)
        benchmark::DoNotOptimize(SpanSpectrum(store, span, {kSegment, {}, 0}).rows.data());
}
BENCHMARK(BM_SpanSpectrum1000Scans)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the window does after a mark's move over 1,000 scans: the run in steps of the
// window's size, then the curves drawn at 800 x 400 (the event loop's turns aside).
void BM_MarkMoveTo1000ScanCurves(benchmark::State& state)
{
    const ChannelStore& store = Log();
    const ScanSpan span = ThousandScans();
    const std::vector<std::string> names = CsvChannelNames(store);
    for (auto _ : state) {
        SpectrumRun run(store, span, {kSegment, {}, 0});
        // Step returns true once the run is finished; Result() is read only after that.
        while (!run.Step(256)) {
        }
        SpectrumPlotData data;
        data.frequencies = run.Result().frequencies;
        // Names and rows are matched by index alone, so CsvChannelNames and the run must list the
        // channels in the same order.
        for (std::size_t i = 0; i < run.Result().rows.size(); ++i)
            data.curves.push_back({names[i], run.Result().rows[i].spectrum.psd});
        benchmark::DoNotOptimize(DrawSpectrum(std::move(data)).image.constBits());
    }
}
BENCHMARK(BM_MarkMoveTo1000ScanCurves)->Unit(benchmark::kMillisecond)->UseRealTime();

// The most a window's paint draws: 8 curves of 32,769 bins (the longest segment) at
// 800 x 400, linear and logarithmic.
void BM_DrawLongestSegmentCurves(benchmark::State& state)
{
    // Made once, outside the timing, and shared by both arguments. 32,769 bins mean a segment of
    // 65,536, more than the quick log's 20,000 samples, hence the shortest segment there.
    static const SpanSpectrumResult result =
        SpanSpectrum(Log(), {}, {Quick() ? kMinSpectrumSegment : kMaxSpectrumSegment, {}, 0});
    SpectrumPlotData data;
    data.frequencies = result.frequencies;
    data.logFrequency = state.range(0) != 0;
    for (const SpectrumRow& row : result.rows)
        data.curves.push_back({row.fileName, row.spectrum.psd});
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawSpectrum(data).image.constBits());
}
BENCHMARK(BM_DrawLongestSegmentCurves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The runs' times of scipy.signal.welch over the log, made once in a Python process.
std::vector<double> ScipyTimes(int runs)
{
    const ChannelStore& store = Log();
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/orvalis-spectrum-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        throw std::runtime_error("no temporary folder");
    const std::string path = std::string(folder) + "/samples.u16";
    {
        // The channels follow one another as 16-bit samples in the machine's byte order,
        // 160,000,000 bytes in the full run. The inner block closes the file, and so flushes it,
        // before Python opens it.
        std::ofstream out(path, std::ios::binary);
        for (const TGraphData& channel : store.GraphData[0])
            out.write(reinterpret_cast<const char*>(channel.Samples.data()),
                      static_cast<std::streamsize>(channel.Samples.size() * 2));
    }
    const std::string command = "/usr/bin/python3 '" ORVALIS_BENCH_SOURCE_DIR "/scipy_welch.py' '" +
                                path + "' " + std::to_string(kChannels) + " " +
                                std::to_string(SamplesPerChannel()) + " " +
                                std::to_string(kSegment) + " " + std::to_string(runs);
    std::vector<double> times;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        double seconds = 0;
        // Reads one time in seconds after another, up to the end of the output or the first word
        // that is no number. A script that fails at once therefore leaves the list empty.
        while (std::fscanf(pipe, "%lf", &seconds) == 1)
            times.push_back(seconds);
        // Waits for the process to end, so the samples are not deleted under it. The file goes
        // before the folder, because rmdir removes only an empty one.
        pclose(pipe);
    }
    std::remove(path.c_str());
    rmdir(folder);
    return times;
}

void BM_ScipyWelch(benchmark::State& state)
{
    // Both statics outlive a call: repetitions start Python only once and take the next time each.
    // With 5 times, the sixth repetition begins again at the first.
    static const std::vector<double> times = ScipyTimes(Quick() ? 1 : 5);
    static std::size_t next = 0;
    if (times.empty()) {
        state.SkipWithError("/usr/bin/python3 with scipy did not run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(times[next++ % times.size()]);
}
BENCHMARK(BM_ScipyWelch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef ORVALIS_BENCH_KISSFFT
// The same Welch sums on 2 threads with kissfft's real transform (Debian builds it in
// single precision only), against FFTW's on the same threads and segments.
template <typename Transform>
void WelchSums(const ChannelStore& store, unsigned threads, Transform transform)
{
    std::vector<double> window(kSegment);
    // The periodic Hann window, divided by the segment's length and not by one less: it is 0 at n
    // = 0 and 1 at n = 2,048.
    for (std::size_t n = 0; n < kSegment; ++n)
        window[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / double(kSegment));
    for (const TGraphData& channel : store.GraphData[0]) {
        // Needs at least kSegment samples a channel, as the unsigned difference would wrap below
        // that; both log sizes meet this.
        const std::size_t segments = (channel.Samples.size() - kSegment) / (kSegment / 2) + 1;
        // The jthreads join when the vector is destroyed at the end of each channel's turn, before
        // the locals they refer to are gone.
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                // Called on the worker itself, so each thread has its own transform object and
                // buffers.
                auto run = transform();
                std::vector<double> sums(kSegment / 2 + 1);
                // Neighbouring threads share a bound, so no segment is missed or done twice: 4,881
                // segments on 2 threads split into 0 to 2,439 and 2,440 to 4,880.
                for (std::size_t i = segments * t / threads; i < segments * (t + 1) / threads; ++i)
                    run(channel.Samples.data() + i * (kSegment / 2), window, sums);
                benchmark::DoNotOptimize(sums.data());
            });
    }
}

double Mean(const std::uint16_t* s)
{
    std::uint64_t sum = 0;
    for (std::size_t n = 0; n < kSegment; ++n)
        sum += s[n];
    return double(sum) / double(kSegment);
}

void BM_WelchKissFft(benchmark::State& state)
{
    const ChannelStore& store = Log();
    for (auto _ : state)
        WelchSums(store, 2, [] {
            struct Run {
                // The configuration holds scratch space that kiss_fftr writes to, so two threads
                // must not share one. The 0 asks for the forward transform.
                std::shared_ptr<void> cfg{kiss_fftr_alloc(int(kSegment), 0, nullptr, nullptr),
                                          kiss_fftr_free};
                std::vector<float> in = std::vector<float>(kSegment);
                std::vector<kiss_fft_cpx> out = std::vector<kiss_fft_cpx>(kSegment / 2 + 1);
                void operator()(const std::uint16_t* s, const std::vector<double>& w,
                                std::vector<double>& sums)
                {
                    const double mean = Mean(s);
                    for (std::size_t n = 0; n < kSegment; ++n)
                        in[n] = float((s[n] - mean) * w[n]);
                    kiss_fftr(static_cast<kiss_fftr_cfg>(cfg.get()), in.data(), out.data());
                    // Squared and summed in double, so only the transform itself is in single
                    // precision.
                    for (std::size_t k = 0; k < out.size(); ++k)
                        sums[k] += double(out[k].r) * out[k].r + double(out[k].i) * out[k].i;
                }
            };
            return Run{};
        });
}
BENCHMARK(BM_WelchKissFft)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WelchFftw(benchmark::State& state)
{
    const ChannelStore& store = Log();
    // FFTW's planner must not run on several threads at once, while executing a finished plan may;
    // so one plan is made here, ahead of the workers. FFTW_ESTIMATE plans without measuring on the
    // arrays, and they can be freed since each run passes its own.
    static const fftw_plan plan = [] {
        double* in = fftw_alloc_real(kSegment);
        fftw_complex* out = fftw_alloc_complex(kSegment / 2 + 1);
        const fftw_plan p = fftw_plan_dft_r2c_1d(int(kSegment), in, out, FFTW_ESTIMATE);
        fftw_free(in);
        fftw_free(out);
        return p;
    }();
    for (auto _ : state)
        WelchSums(store, 2, [] {
            struct Run {
                // The new arrays must be aligned like those the plan was made with, which
                // fftw_alloc ensures; such memory has to go back through fftw_free.
                std::shared_ptr<double> in{fftw_alloc_real(kSegment), fftw_free};
                std::shared_ptr<void> out{fftw_alloc_complex(kSegment / 2 + 1), fftw_free};
                void operator()(const std::uint16_t* s, const std::vector<double>& w,
                                std::vector<double>& sums)
                {
                    const double mean = Mean(s);
                    for (std::size_t n = 0; n < kSegment; ++n)
                        in.get()[n] = (s[n] - mean) * w[n];
                    auto* bins = static_cast<fftw_complex*>(out.get());
                    fftw_execute_dft_r2c(plan, in.get(), bins);
                    for (std::size_t k = 0; k < kSegment / 2 + 1; ++k)
                        sums[k] += bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1];
                }
            };
            return Run{};
        });
}
BENCHMARK(BM_WelchFftw)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
} // namespace orvalis

int main(int argc, char** argv)
{
    // The names are spelled as the library builds them: function, argument, fixed iterations, then
    // kind of time. Changing an Arg, Iterations or UseRealTime above changes them.
    return orvalis::bench::RunWithRatios(
        argc, argv,
        {{"BM_SpanSpectrum/1/real_time", "BM_ScipyWelch/iterations:1/manual_time"},
         {"BM_SpanSpectrum/2/real_time", "BM_ScipyWelch/iterations:1/manual_time"},
         {"BM_SpanSpectrum/0/real_time", "BM_ScipyWelch/iterations:1/manual_time"},
         {"BM_WelchKissFft/real_time", "BM_WelchFftw/real_time"}});
}
