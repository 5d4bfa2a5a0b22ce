#pragma once

#include "ChannelStore.h"
#include "ScanSpan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalis {

// Segment lengths: a power of two from kMinSpectrumSegment to kMaxSpectrumSegment.
constexpr std::size_t kMinSpectrumSegment = 64;
constexpr std::size_t kMaxSpectrumSegment = 65536;
constexpr std::size_t kDefaultSpectrumSegment = 4096;

bool ValidSpectrumSegment(std::size_t length) noexcept;

// kDefaultSpectrumSegment, or the largest power of two `samples` holds when that is
// shorter, never below kMinSpectrumSegment.
std::size_t DefaultSpectrumSegment(std::size_t samples) noexcept;

// Called between pieces of the work with the share done (0 to 1); true cancels.
using SpectrumPulse = std::function<bool(double share)>;

class ESpectrumCancelled : public std::runtime_error {
public:
    ESpectrumCancelled() : std::runtime_error("Spectrum cancelled") {}
};

// How a spectrum is computed: `segment` must be valid; `rate` is the sample rate in Hz,
// none for frequencies in cycles per sample; `threads` 0 takes every core.
struct SpectrumOptions {
    std::size_t segment = kDefaultSpectrumSegment;
    std::optional<double> rate;
    unsigned threads = 0;

    double Fs() const noexcept { return rate ? *rate : 1.0; }
};

// One channel's one-sided power spectral density by Welch's method over the samples its
// file gave in a span: Hann-windowed segments of `segment` samples half a segment apart,
// each segment's mean removed, the periodograms averaged, scaled as a density (per Hz, or
// per cycle per sample). `psd` is empty when the span holds fewer than `segment` samples.
struct ChannelSpectrum {
    std::size_t firstSample = 0;
    std::size_t samples = 0;
    std::size_t segments = 0;
    std::vector<double> psd; // segment / 2 + 1 bins, bin k at k * fs / segment
    // The largest bin above 0 (the first of equals); none when every one is 0.
    std::optional<double> peakFrequency;
    double peakLevel = 0; // its density
    double rms = 0;       // the square root of the density's integral (Parseval)
};

struct SpectrumRow {
    std::int32_t range = 0; // 0 "Range A", 1 "Range B", 2 "Mixed Range"
    std::size_t channel = 0;
    std::string fileName;
    ChannelSpectrum spectrum;
};

struct SpanSpectrumResult {
    std::size_t segment = 0;
    std::optional<double> rate;
    std::vector<double> frequencies;
    std::vector<SpectrumRow> rows;
};

// The frequency of each bin: k * fs / segment for k = 0 .. segment / 2.
std::vector<double> SpectrumFrequencies(std::size_t segment, double fs);

// The segment length the default rule gives for the span: over the shortest channel that
// holds kMinSpectrumSegment samples at least (one with fewer gets no density anyway), of
// those `picked` (in store order; every one when it is empty).
std::size_t DefaultSpectrumSegment(const ChannelStore& store, ScanSpan span,
                                   const std::vector<bool>& picked = {});

// The sample rate a spectrum of the `picked` channels (as for DefaultSpectrumSegment) is
// drawn against: the rate in use of their ranges when they all have the same one; none
// (cycles per sample) when one has none or two differ, as one axis cannot serve both.
std::optional<double> SpectrumRate(const ChannelStore& store, const std::vector<bool>& picked = {});

// A spectrum made a step at a time, for a caller that answers between steps (the
// window): the store is read only inside Step, each channel's samples looked up anew, so
// it may change between steps as long as the span's samples stay what they were (a
// change to them asks for a new run). Steps run on a pool of threads the run keeps.
class SpectrumRun {
public:
    // The channels of `store` (range A's, B's, then Mixed Range's) where `picked` is true
    // (every one when it is empty). Throws std::invalid_argument for an invalid segment
    // length or rate.
    SpectrumRun(const ChannelStore& store, ScanSpan span, const SpectrumOptions& options,
                const std::vector<bool>& picked = {});
    // One channel, which must stay as it is until the run ends.
    SpectrumRun(const TGraphData& channel, ScanSpan span, const SpectrumOptions& options);
    ~SpectrumRun();
    SpectrumRun(const SpectrumRun&) = delete;
    SpectrumRun& operator=(const SpectrumRun&) = delete;

    // Computes up to `segments` more segments (one at least), split across the threads;
    // true once every segment is done. Throws std::runtime_error when a channel no longer
    // holds the span's samples.
    bool Step(std::size_t segments);
    bool Done() const noexcept;
    std::size_t Segments() const noexcept;     // of every picked channel
    std::size_t SegmentsDone() const noexcept; // so far
    double Share() const noexcept;             // SegmentsDone over Segments; 1 when none
    // Once Done: the picked channels' spectra.
    const SpanSpectrumResult& Result() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Every channel of the store (range A's, B's, then Mixed Range's), the work split across
// threads; beyond the store it keeps each row's density and a few segments per thread.
// Throws ESpectrumCancelled when pulse asks to, std::invalid_argument for an invalid
// segment length or rate.
SpanSpectrumResult SpanSpectrum(const ChannelStore& store, ScanSpan span,
                                const SpectrumOptions& options, const SpectrumPulse& pulse = {});

// One channel; the same rules.
ChannelSpectrum SpectrumOf(const TGraphData& channel, ScanSpan span, const SpectrumOptions& options,
                           const SpectrumPulse& pulse = {});

// The table as text: a header row ("frequency", or "frequency_hz" with a rate, then each
// row's name from `names`), then per bin its frequency and each row's density, every
// number as the shortest text that reads back as the same double (a density of 0 as
// "0"), a row without a density as empty fields; `separator` between fields, "\n" after
// every row. Names go through CsvField when the separator is a comma.
std::string SpectrumTable(const SpanSpectrumResult& result, const std::vector<std::string>& names,
                          char separator);

} // namespace orvalis
