#include "SpanSpectrum.h"

#include "ChannelRead.h"
#include "CsvExport.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>

namespace orvalis {

namespace {

// Threads beyond this many make no spectrum faster and cost their segments' memory.
constexpr unsigned kMaxSpectrumThreads = 16;
// A thread takes this many segments of a channel at least, so a short span is not cut
// into pieces that cost more to hand out than to compute.
constexpr std::size_t kSegmentsPerThread = 32;
// About this many samples between two calls of the pulse.
constexpr std::size_t kSamplesPerPulse = 262144;

// The planner is not thread-safe, and a plan serves every thread (new-array execute):
// one plan per length, made once.
fftw_plan PlanFor(std::size_t length)
{
    static std::mutex mutex;
    static std::map<std::size_t, fftw_plan> plans;
    const std::lock_guard lock(mutex);
    fftw_plan& plan = plans[length];
    if (plan == nullptr) {
        double* in = fftw_alloc_real(length);
        fftw_complex* out = fftw_alloc_complex(length / 2 + 1);
        if (in != nullptr && out != nullptr)
            plan = fftw_plan_dft_r2c_1d(static_cast<int>(length), in, out, FFTW_ESTIMATE);
        fftw_free(in);
        fftw_free(out);
        if (plan == nullptr) {
            plans.erase(length);
            throw std::bad_alloc();
        }
    }
    return plan;
}

struct FftwFree {
    void operator()(void* p) const noexcept { fftw_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <typename T>
FftwBuffer<T> FftwAlloc(std::size_t count)
{
    void* p = fftw_malloc(sizeof(T) * count);
    if (p == nullptr)
        throw std::bad_alloc();
    return FftwBuffer<T>(static_cast<T*>(p));
}

// The samples [begin, end) a channel's file gave in a span.
struct SpanSamples {
    std::size_t begin = 0;
    std::size_t end = 0;
};

SpanSamples SamplesIn(const TGraphData& channel, ScanSpan span) noexcept
{
    const std::size_t size = ReadSampleCount(channel);
    constexpr std::size_t kMaxScan = std::numeric_limits<std::size_t>::max() / kScanLength - 1;
    if (span.first > kMaxScan || span.first * kScanLength >= size)
        return {};
    const std::size_t end =
        span.last >= kMaxScan ? size : std::min(size, (span.last + 1) * kScanLength);
    return {span.first * kScanLength, end};
}

struct Job {
    const std::uint16_t* samples = nullptr;
    std::size_t segments = 0;
    ChannelSpectrum* out = nullptr;
};

// The Welch sums of every job, job after job, each job's segments cut into one run per
// thread. A thread sums its run's periodograms into its own bins; when every thread is
// through a job, the runs' bins are added in thread order, so a result depends only on
// the number of threads.
class WelchRun {
public:
    WelchRun(std::vector<Job>& jobs, const SpectrumOptions& options, const SpectrumPulse& pulse)
        : jobs_(jobs)
        , length_(options.segment)
        , bins_(length_ / 2 + 1)
        , pulse_(pulse)
    {
        std::size_t most = 0;
        for (const Job& job : jobs_) {
            most = std::max(most, job.segments);
            total_ += job.segments;
        }
        unsigned threads =
            options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
        threads = std::clamp(threads, 1u, kMaxSpectrumThreads);
        threads_ =
            static_cast<unsigned>(std::clamp<std::size_t>(most / kSegmentsPerThread, 1, threads));
        plan_ = PlanFor(length_);
        window_.resize(length_);
        double squares = 0;
        for (std::size_t n = 0; n < length_; ++n) {
            // Periodic Hann, as a spectrum's window is.
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                                  static_cast<double>(length_));
            window_[n] = w;
            squares += w * w;
        }
        scale_ = 1.0 / (options.Fs() * squares);
        pulseEvery_ = std::max<std::size_t>(1, kSamplesPerPulse / length_);
        for (unsigned t = 0; t < threads_; ++t) {
            workers_.push_back({FftwAlloc<double>(length_), FftwAlloc<fftw_complex>(bins_),
                                std::vector<double>(bins_, 0.0)});
        }
    }

    void Run()
    {
        std::barrier sync(static_cast<std::ptrdiff_t>(threads_), Merge{this});
        std::vector<std::jthread> helpers;
        for (unsigned t = 1; t < threads_; ++t)
            helpers.emplace_back([this, t, &sync] { Work(t, sync); });
        Work(0, sync);
        for (std::jthread& helper : helpers)
            helper.join();
        if (failure_)
            std::rethrow_exception(failure_);
        if (cancelled_.load())
            throw ESpectrumCancelled();
    }

private:
    struct Worker {
        FftwBuffer<double> in;
        FftwBuffer<fftw_complex> out;
        std::vector<double> sums;
    };

    struct Merge {
        WelchRun* run;
        void operator()() noexcept { run->MergeJob(); }
    };

    void MergeJob() noexcept
    {
        Job& job = jobs_[merged_++];
        if (cancelled_.load())
            return;
        std::vector<double>& psd = job.out->psd;
        psd.assign(bins_, 0.0);
        for (Worker& worker : workers_) {
            for (std::size_t k = 0; k < bins_; ++k)
                psd[k] += worker.sums[k];
            std::fill(worker.sums.begin(), worker.sums.end(), 0.0);
        }
        const double scale = scale_ / static_cast<double>(job.segments);
        for (std::size_t k = 0; k < bins_; ++k) {
            // One-sided: every bin but 0 and the Nyquist bin holds its negative twin.
            const bool twin = k != 0 && k != bins_ - 1;
            psd[k] *= twin ? 2 * scale : scale;
        }
    }

    void Work(unsigned t, std::barrier<Merge>& sync)
    {
        Worker& worker = workers_[t];
        for (const Job& job : jobs_) {
            const std::size_t first = job.segments * t / threads_;
            const std::size_t end = job.segments * (t + 1) / threads_;
            std::size_t unreported = 0;
            for (std::size_t i = first; i < end && !cancelled_.load(std::memory_order_relaxed);
                 ++i) {
                AddSegment(worker, job.samples + i * (length_ / 2));
                if (++unreported == pulseEvery_) {
                    Report(t, unreported);
                    unreported = 0;
                }
            }
            Report(t, unreported);
            sync.arrive_and_wait();
        }
    }

    void AddSegment(Worker& worker, const std::uint16_t* samples) noexcept
    {
        // Locals, not members: a store through `in` could otherwise change them, and the
        // loops would not be vectorised.
        const std::size_t length = length_;
        const std::size_t bins = bins_;
        const double* window = window_.data();
        std::uint64_t sum = 0;
        for (std::size_t n = 0; n < length; ++n)
            sum += samples[n];
        // Exact: the sum is below 2^53 and the length a power of two.
        const double mean = static_cast<double>(sum) / static_cast<double>(length);
        double* in = worker.in.get();
        for (std::size_t n = 0; n < length; ++n)
            in[n] = (static_cast<double>(samples[n]) - mean) * window[n];
        fftw_complex* out = worker.out.get();
        fftw_execute_dft_r2c(plan_, in, out);
        double* sums = worker.sums.data();
        for (std::size_t k = 0; k < bins; ++k)
            sums[k] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
    }

    void Report(unsigned t, std::size_t segments)
    {
        const std::size_t done = done_.fetch_add(segments) + segments;
        // The pulse is the caller's: only the calling thread calls it.
        if (t != 0 || !pulse_ || cancelled_.load())
            return;
        try {
            if (pulse_(static_cast<double>(done) /
                       static_cast<double>(std::max<std::size_t>(1, total_))))
                cancelled_.store(true);
        } catch (...) {
            failure_ = std::current_exception();
            cancelled_.store(true);
        }
    }

    std::vector<Job>& jobs_;
    std::size_t length_;
    std::size_t bins_;
    const SpectrumPulse& pulse_;
    std::size_t total_ = 0;
    unsigned threads_ = 1;
    fftw_plan plan_ = nullptr;
    std::vector<double> window_;
    double scale_ = 1;
    std::size_t pulseEvery_ = 1;
    std::vector<Worker> workers_;
    std::size_t merged_ = 0;
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> cancelled_{false};
    std::exception_ptr failure_;
};

void CheckOptions(const SpectrumOptions& options)
{
    if (!ValidSpectrumSegment(options.segment))
        throw std::invalid_argument("segment length not a power of two from 64 to 65536");
    if (options.rate && !(std::isfinite(*options.rate) && *options.rate > 0))
        throw std::invalid_argument("sample rate not a finite number above 0");
}

// Peak and RMS from a finished density.
void Summarise(ChannelSpectrum& s, const SpectrumOptions& options)
{
    const double step = options.Fs() / static_cast<double>(options.segment);
    double integral = 0;
    for (const double p : s.psd)
        integral += p;
    s.rms = std::sqrt(integral * step);
    std::size_t peak = 0;
    for (std::size_t k = 1; k < s.psd.size(); ++k)
        if (s.psd[k] > s.peakLevel) {
            s.peakLevel = s.psd[k];
            peak = k;
        }
    if (peak != 0)
        s.peakFrequency = static_cast<double>(peak) * step;
}

void Compute(std::vector<ChannelSpectrum*> outs, std::vector<const TGraphData*> channels,
             ScanSpan span, const SpectrumOptions& options, const SpectrumPulse& pulse)
{
    CheckOptions(options);
    std::vector<Job> jobs;
    const std::size_t half = options.segment / 2;
    for (std::size_t i = 0; i < outs.size(); ++i) {
        const SpanSamples samples = SamplesIn(*channels[i], span);
        ChannelSpectrum& out = *outs[i];
        out = {};
        out.firstSample = samples.begin;
        out.samples = samples.end - samples.begin;
        if (out.samples >= options.segment) {
            out.segments = (out.samples - options.segment) / half + 1;
            jobs.push_back({channels[i]->Samples.data() + samples.begin, out.segments, &out});
        }
    }
    if (!jobs.empty())
        WelchRun(jobs, options, pulse).Run();
    for (const Job& job : jobs)
        Summarise(*job.out, options);
}

std::string Shortest(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

bool ValidSpectrumSegment(std::size_t length) noexcept
{
    return std::has_single_bit(length) && length >= kMinSpectrumSegment &&
           length <= kMaxSpectrumSegment;
}

std::size_t DefaultSpectrumSegment(std::size_t samples) noexcept
{
    if (samples >= kDefaultSpectrumSegment)
        return kDefaultSpectrumSegment;
    return std::max(kMinSpectrumSegment, std::bit_floor(samples));
}

std::size_t DefaultSpectrumSegment(const ChannelStore& store, ScanSpan span)
{
    std::size_t shortest = std::numeric_limits<std::size_t>::max();
    for (const TGraphList& list : store.GraphData)
        for (const TGraphData& channel : list) {
            const SpanSamples s = SamplesIn(channel, span);
            if (s.end - s.begin >= kMinSpectrumSegment)
                shortest = std::min(shortest, s.end - s.begin);
        }
    return DefaultSpectrumSegment(shortest);
}

std::vector<double> SpectrumFrequencies(std::size_t segment, double fs)
{
    std::vector<double> frequencies(segment / 2 + 1);
    for (std::size_t k = 0; k < frequencies.size(); ++k)
        frequencies[k] = static_cast<double>(k) * fs / static_cast<double>(segment);
    return frequencies;
}

SpanSpectrumResult SpanSpectrum(const ChannelStore& store, ScanSpan span,
                                const SpectrumOptions& options, const SpectrumPulse& pulse)
{
    CheckOptions(options);
    SpanSpectrumResult result;
    result.segment = options.segment;
    result.rate = options.rate;
    result.frequencies = SpectrumFrequencies(options.segment, options.Fs());
    std::vector<const TGraphData*> channels;
    for (std::int32_t r = 0; r < kRangeCount; ++r) {
        const TGraphList& list = store.GraphData[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < list.size(); ++c) {
            result.rows.push_back({r, c, list[c].FileName, {}});
            channels.push_back(&list[c]);
        }
    }
    std::vector<ChannelSpectrum*> outs;
    for (SpectrumRow& row : result.rows)
        outs.push_back(&row.spectrum);
    Compute(outs, channels, span, options, pulse);
    return result;
}

ChannelSpectrum SpectrumOf(const TGraphData& channel, ScanSpan span, const SpectrumOptions& options,
                           const SpectrumPulse& pulse)
{
    ChannelSpectrum out;
    Compute({&out}, {&channel}, span, options, pulse);
    return out;
}

std::string SpectrumTable(const SpanSpectrumResult& result, const std::vector<std::string>& names,
                          char separator)
{
    std::string text = result.rate ? "frequency_hz" : "frequency";
    for (const std::string& name : names) {
        text += separator;
        text += separator == ',' ? CsvField(name) : name;
    }
    text += '\n';
    for (std::size_t k = 0; k < result.frequencies.size(); ++k) {
        text += Shortest(result.frequencies[k]);
        for (const SpectrumRow& row : result.rows) {
            text += separator;
            if (k < row.spectrum.psd.size())
                text += Shortest(row.spectrum.psd[k]);
        }
        text += '\n';
    }
    return text;
}

} // namespace orvalis
