/*
 * Turns the loaded channels into CSV text: a header of file names, then one row per sample
 * position, one column per channel in range order. CsvRowsOf maps the span of scans to sample
 * rows, and WriteCsv formats them through a prebuilt digit table into a buffer that goes to the
 * sink piece by piece. Channels are read through pointers into the store, so its lists must not
 * change during an export.
 */
#include "CsvExport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace orvalis {

namespace {

// Every value's digits, so that a field is one copy of 8 bytes: its digits, then the
// length in the last byte.
struct DigitTable {
    std::array<std::array<char, 8>, 65536> text{};

    DigitTable()
    {
        for (std::uint32_t v = 0; v < 65536; ++v) {
            char digits[8];
            int length = 0;
            std::uint32_t rest = v;
            do {
                digits[length++] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            } while (rest != 0);
            // Digits come out lowest first, so they are copied in reverse: 507 gives "705", stored
            // as "507" with 3 in byte 7.
            for (int i = 0; i < length; ++i)
                text[v][static_cast<std::size_t>(i)] = digits[length - 1 - i];
            text[v][7] = static_cast<char>(length);
        }
    }
};

const DigitTable& Digits()
{
    static const DigitTable table;
    return table;
}

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

} // namespace

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

CsvRows CsvRowsOf(const ChannelStore& store, ScanSpan span)
{
    std::size_t longest = 0;
    for (const TGraphList& list : store.GraphData)
        for (const TGraphData& channel : list)
            longest = std::max(longest, channel.Samples.size());
    // Keeps (last + 1) * kScanLength from wrapping around.
    constexpr std::size_t kMaxScan = std::numeric_limits<std::size_t>::max() / kScanLength - 1;
    if (span.first > kMaxScan || span.first * kScanLength >= longest)
        return {};
    // With 600 samples in the longest channel, scans 1 to 2 give rows 256 to 600, end excluded.
    const std::size_t end =
        span.last >= kMaxScan ? longest : std::min(longest, (span.last + 1) * kScanLength);
    return {span.first * kScanLength, end};
}

void WriteCsv(const ChannelStore& store, ScanSpan span, const CsvSink& sink, const CsvPulse& pulse)
{
    std::vector<const TGraphData*> channels;
    std::string header;
    for (const TGraphList& list : store.GraphData)
        for (const TGraphData& channel : list) {
            header += channels.empty() ? "" : ",";
            header += CsvField(channel.FileName);
            channels.push_back(&channel);
        }
    header += '\n';
    sink(header.data(), header.size());

    const CsvRows rows = CsvRowsOf(store, span);
    if (rows.end <= rows.first)
        return;
    const DigitTable& digits = Digits();
    // A row is at most 6 bytes a channel; a piece holds whole rows.
    const std::size_t rowBytes = 6 * std::max<std::size_t>(channels.size(), 1);
    std::vector<char> piece(std::max(kPieceBytes, 2 * rowBytes) + 8);
    // A row begun below this mark fits whole, with 8 bytes spare for the last copy's overhang.
    const std::size_t fill = piece.size() - rowBytes - 8;
    char* out = piece.data();
    for (std::size_t i = rows.first; i < rows.end; ++i) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const BigVector<std::uint16_t>& samples = channels[c]->Samples;
            // A channel shorter than the longest leaves its field empty, so columns stay aligned.
            if (i < samples.size()) {
                const auto& field = digits.text[samples[i]];
                std::memcpy(out, field.data(), 8);
                out += field[7];
            }
            *out++ = ',';
        }
        // Replaces the comma after the last field.
        out[-1] = '\n';
        if (static_cast<std::size_t>(out - piece.data()) >= fill) {
            sink(piece.data(), static_cast<std::size_t>(out - piece.data()));
            out = piece.data();
            const double share = static_cast<double>(i + 1 - rows.first) /
                                 static_cast<double>(rows.end - rows.first);
            // Asked only after a full piece; on cancel, the sink already has the header and
            // earlier pieces.
            if (pulse && pulse(share))
                throw ECsvCancelled();
        }
    }
    // Zero bytes when the last row has just filled a piece.
    sink(piece.data(), static_cast<std::size_t>(out - piece.data()));
}

} // namespace orvalis
