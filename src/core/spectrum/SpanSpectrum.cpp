#include "SpanSpectrum.h"

#include "ChannelRead.h"

#include "FftwPlans.h"
#include "WorkerPool.h"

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

// The threads a spectrum may use: those asked for, else those the process may use.
std::size_t ThreadsOf(const SpectrumOptions& options)
{
    const std::size_t threads = options.threads != 0 ? options.threads : UsableThreads();
    return std::clamp<std::size_t>(threads, 1, kMaxSpectrumThreads);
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

} // namespace

// One picked channel: where its samples lie, and how far its segments are done.
struct RunJob {
    std::int32_t range = 0;
    std::size_t channel = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t segments = 0;
    std::size_t next = 0; // first segment not yet summed
    ChannelSpectrum* out = nullptr;
};

// The threads of a run and their sums. A step cuts its segments into one run per
// thread; each thread sums its run's periodograms into its own bins, which are added in
// thread order when the channel is through, so a result depends only on the number of
// threads and the steps asked for.
struct SpectrumRun::State {
    struct Worker {
        FftwBuffer<double> in;
        FftwBuffer<fftw_complex> out;
        std::vector<double> sums;
    };

    const ChannelStore* store = nullptr;
    const TGraphData* lone = nullptr; // a run over one channel outside a store
    SpectrumOptions options;
    SpanSpectrumResult result;
    std::vector<RunJob> jobs;
    std::size_t job = 0;
    std::size_t total = 0;
    std::size_t done = 0;
    std::size_t length;
    std::size_t bins;
    fftw_plan plan = nullptr;
    std::vector<double> window;
    double scale = 1;
    unsigned threads = 1;
    std::vector<Worker> workers;

    // The pool: every step is two phases of `sync`, its start and its end.
    std::unique_ptr<std::barrier<>> sync;
    std::vector<std::jthread> helpers;
    bool stopping = false;
    const std::uint16_t* stepSamples = nullptr;
    std::size_t stepFirst = 0;
    std::size_t stepCount = 0;

    explicit State(const SpectrumOptions& o)
        : options(o)
        , length(o.segment)
        , bins(o.segment / 2 + 1)
    {
    }

    void AddRow(std::int32_t range, std::size_t c, const TGraphData& channel, ScanSpan span)
    {
        const SpanSamples samples = SamplesIn(channel, span);
        ChannelSpectrum s;
        s.firstSample = samples.begin;
        s.samples = samples.end - samples.begin;
        if (s.samples >= options.segment)
            s.segments = (s.samples - options.segment) / (options.segment / 2) + 1;
        result.rows.push_back({range, c, channel.FileName, std::move(s)});
    }

    // After the rows: a job for each that holds a segment.
    void Prepare()
    {
        result.segment = options.segment;
        result.rate = options.rate;
        result.frequencies = SpectrumFrequencies(options.segment, options.Fs());
        for (SpectrumRow& row : result.rows) {
            const ChannelSpectrum& s = row.spectrum;
            if (s.segments > 0)
                jobs.push_back({row.range, row.channel, s.firstSample, s.firstSample + s.samples,
                                s.segments, 0, &row.spectrum});
        }
        PrepareThreads();
    }

    ~State()
    {
        if (sync) {
            stopping = true;
            sync->arrive_and_wait();
        }
    }

    void PrepareThreads()
    {
        std::size_t most = 0;
        for (const RunJob& j : jobs) {
            most = std::max(most, j.segments);
            total += j.segments;
        }
        const std::size_t wanted = ThreadsOf(options);
        threads =
            static_cast<unsigned>(std::clamp<std::size_t>(most / kSegmentsPerThread, 1, wanted));
        if (jobs.empty())
            return;
        plan = PlanFor(length);
        window.resize(length);
        double squares = 0;
        for (std::size_t n = 0; n < length; ++n) {
            // Periodic Hann, as a spectrum's window is.
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                                  static_cast<double>(length));
            window[n] = w;
            squares += w * w;
        }
        scale = 1.0 / (options.Fs() * squares);
        for (unsigned t = 0; t < threads; ++t)
            workers.push_back({FftwAlloc<double>(length), FftwAlloc<fftw_complex>(bins),
                               std::vector<double>(bins, 0.0)});
    }

    void StartPool()
    {
        sync = std::make_unique<std::barrier<>>(static_cast<std::ptrdiff_t>(threads));
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back([this, t] {
                for (;;) {
                    sync->arrive_and_wait();
                    if (stopping)
                        return;
                    Part(t);
                    sync->arrive_and_wait();
                }
            });
    }

    // Thread t's share of the step's segments.
    void Part(unsigned t) noexcept
    {
        const std::size_t first = stepFirst + stepCount * t / threads;
        const std::size_t end = stepFirst + stepCount * (t + 1) / threads;
        for (std::size_t i = first; i < end; ++i)
            AddSegment(workers[t], stepSamples + i * (length / 2));
    }

    void AddSegment(Worker& worker, const std::uint16_t* samples) noexcept
    {
        // Locals, not members: a store through `in` could otherwise change them, and the
        // loops would not be vectorised.
        const std::size_t n = length;
        const std::size_t k = bins;
        const double* w = window.data();
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += samples[i];
        // Exact: the sum is below 2^53 and the length a power of two.
        const double mean = static_cast<double>(sum) / static_cast<double>(n);
        double* in = worker.in.get();
        for (std::size_t i = 0; i < n; ++i)
            in[i] = (static_cast<double>(samples[i]) - mean) * w[i];
        fftw_complex* out = worker.out.get();
        fftw_execute_dft_r2c(plan, in, out);
        double* sums = worker.sums.data();
        for (std::size_t b = 0; b < k; ++b)
            sums[b] += out[b][0] * out[b][0] + out[b][1] * out[b][1];
    }

    const std::uint16_t* SamplesOf(const RunJob& j) const
    {
        const TGraphData* channel = lone;
        if (store != nullptr) {
            const TGraphList& list = store->GraphData[static_cast<std::size_t>(j.range)];
            channel = j.channel < list.size() ? &list[j.channel] : nullptr;
        }
        if (channel == nullptr || ReadSampleCount(*channel) < j.end)
            throw std::runtime_error("the span's samples changed");
        return channel->Samples.data() + j.begin;
    }

    void Finish(RunJob& j)
    {
        std::vector<double>& psd = j.out->psd;
        psd.assign(bins, 0.0);
        for (Worker& worker : workers) {
            for (std::size_t k = 0; k < bins; ++k)
                psd[k] += worker.sums[k];
            std::fill(worker.sums.begin(), worker.sums.end(), 0.0);
        }
        const double s = scale / static_cast<double>(j.segments);
        for (std::size_t k = 0; k < bins; ++k) {
            // One-sided: every bin but 0 and the Nyquist bin holds its negative twin.
            const bool twin = k != 0 && k != bins - 1;
            psd[k] *= twin ? 2 * s : s;
        }
        Summarise(*j.out, options);
    }
};

SpectrumRun::SpectrumRun(const ChannelStore& store, ScanSpan span, const SpectrumOptions& options,
                         const std::vector<bool>& picked)
{
    CheckOptions(options);
    state_ = std::make_unique<State>(options);
    state_->store = &store;
    std::size_t index = 0;
    for (std::int32_t r = 0; r < kRangeCount; ++r) {
        const TGraphList& list = store.GraphData[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < list.size(); ++c, ++index)
            if (picked.empty() || (index < picked.size() && picked[index]))
                state_->AddRow(r, c, list[c], span);
    }
    state_->Prepare();
}

SpectrumRun::SpectrumRun(const TGraphData& channel, ScanSpan span, const SpectrumOptions& options)
{
    CheckOptions(options);
    state_ = std::make_unique<State>(options);
    state_->lone = &channel;
    state_->AddRow(0, 0, channel, span);
    state_->Prepare();
}

SpectrumRun::~SpectrumRun() = default;

bool SpectrumRun::Step(std::size_t segments)
{
    State& s = *state_;
    std::size_t budget = std::max<std::size_t>(1, segments);
    while (budget > 0 && s.job < s.jobs.size()) {
        RunJob& j = s.jobs[s.job];
        const std::size_t n = std::min(budget, j.segments - j.next);
        s.stepSamples = s.SamplesOf(j);
        s.stepFirst = j.next;
        s.stepCount = n;
        if (s.threads > 1) {
            if (!s.sync)
                s.StartPool();
            s.sync->arrive_and_wait();
            s.Part(0);
            s.sync->arrive_and_wait();
        } else {
            s.Part(0);
        }
        j.next += n;
        s.done += n;
        budget -= n;
        if (j.next == j.segments) {
            s.Finish(j);
            ++s.job;
        }
    }
    return Done();
}

bool SpectrumRun::Done() const noexcept
{
    return state_->job == state_->jobs.size();
}

std::size_t SpectrumRun::Segments() const noexcept
{
    return state_->total;
}

std::size_t SpectrumRun::SegmentsDone() const noexcept
{
    return state_->done;
}

double SpectrumRun::Share() const noexcept
{
    return state_->total == 0
               ? 1.0
               : static_cast<double>(state_->done) / static_cast<double>(state_->total);
}

const SpanSpectrumResult& SpectrumRun::Result() const noexcept
{
    return state_->result;
}

std::size_t DefaultSpectrumSegment(const ChannelStore& store, ScanSpan span,
                                   const std::vector<bool>& picked)
{
    std::size_t shortest = std::numeric_limits<std::size_t>::max();
    std::size_t index = 0;
    for (const TGraphList& list : store.GraphData)
        for (const TGraphData& channel : list) {
            if (!picked.empty() && (index >= picked.size() || !picked[index++]))
                continue;
            const SpanSamples s = SamplesIn(channel, span);
            if (s.end - s.begin >= kMinSpectrumSegment)
                shortest = std::min(shortest, s.end - s.begin);
        }
    return DefaultSpectrumSegment(shortest);
}

namespace {

// Steps of about this many samples a thread: a pulse and a cancel between them, at a
// cost of the pool's two phases a step.
constexpr std::size_t kSamplesPerStep = 1 << 20;

void RunWhole(SpectrumRun& run, std::size_t segment, std::size_t threads,
              const SpectrumPulse& pulse)
{
    const std::size_t step = std::max<std::size_t>(16, kSamplesPerStep / segment) * threads;
    while (!run.Step(step))
        if (pulse && pulse(run.Share()))
            throw ESpectrumCancelled();
}

} // namespace

SpanSpectrumResult SpanSpectrum(const ChannelStore& store, ScanSpan span,
                                const SpectrumOptions& options, const SpectrumPulse& pulse)
{
    SpectrumRun run(store, span, options);
    RunWhole(run, options.segment, ThreadsOf(options), pulse);
    return run.Result();
}

ChannelSpectrum SpectrumOf(const TGraphData& channel, ScanSpan span, const SpectrumOptions& options,
                           const SpectrumPulse& pulse)
{
    SpectrumRun run(channel, span, options);
    RunWhole(run, options.segment, ThreadsOf(options), pulse);
    return run.Result().rows.front().spectrum;
}

} // namespace orvalis
