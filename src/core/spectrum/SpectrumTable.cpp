/*
 * A spectrum run checks its segment length and takes its bin frequencies from these functions, and
 * the finished result becomes text here. None of them keeps state between calls. The table's rows
 * follow the result's frequencies, so its densities must come from the same segment length.
 */
#include "SpanSpectrum.h"

#include "CsvExport.h"
#include "RangeUnits.h"

#include <bit>

namespace orvalis {

// What a spectrum's axis and table are made of: the segment lengths, the rate, the bins'
// frequencies and the text of the table.

bool ValidSpectrumSegment(std::size_t length) noexcept
{
    return std::has_single_bit(length) && length >= kMinSpectrumSegment &&
           length <= kMaxSpectrumSegment;
}

std::size_t DefaultSpectrumSegment(std::size_t samples) noexcept
{
    // A store search that finds no long enough channel passes the largest size_t and so gets the
    // default.
    if (samples >= kDefaultSpectrumSegment)
        return kDefaultSpectrumSegment;
    // 3000 samples give 2048; 50 give 64, and so does 0, as bit_floor(0) is 0.
    return std::max(kMinSpectrumSegment, std::bit_floor(samples));
}

std::optional<double> SpectrumRate(const ChannelStore& store, const std::vector<bool>& picked)
{
    std::optional<double> shared;
    bool any = false;
    std::size_t index = 0;
    for (std::size_t r = 0; r < store.GraphData.size(); ++r)
        for (std::size_t c = 0; c < store.GraphData[r].size(); ++c, ++index) {
            // The index runs on across ranges, and a channel past the end of `picked` counts as
            // not picked.
            if (!picked.empty() && (index >= picked.size() || !picked[index]))
                continue;
            const std::optional<double> rate = store.Units[r].RateInUse();
            // Rates are compared exactly; `any` keeps the first picked channel from being compared
            // with the still empty `shared`.
            if (!rate || (any && shared != rate))
                return std::nullopt;
            shared = rate;
            any = true;
        }
    return shared;
}

std::vector<double> SpectrumFrequencies(std::size_t segment, double fs)
{
    std::vector<double> frequencies(segment / 2 + 1);
    for (std::size_t k = 0; k < frequencies.size(); ++k)
        frequencies[k] = static_cast<double>(k) * fs / static_cast<double>(segment);
    return frequencies;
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
        text += ShortestText(result.frequencies[k]);
        for (const SpectrumRow& row : result.rows) {
            text += separator;
            // A row without a density fails this for every bin, but its separator is already
            // written, so later columns stay in place.
            if (k < row.spectrum.psd.size())
                text += ShortestText(row.spectrum.psd[k]);
        }
        text += '\n';
    }
    return text;
}

} // namespace orvalis
