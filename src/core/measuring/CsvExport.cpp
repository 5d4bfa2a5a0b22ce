#include "CsvExport.h"

#include "ChannelRead.h"
#include "WorkerPool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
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

} // namespace

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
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
            longest = std::max(longest, ReadSampleCount(channel));
    constexpr std::size_t kMaxScan = std::numeric_limits<std::size_t>::max() / kScanLength - 1;
    if (span.first > kMaxScan || span.first * kScanLength >= longest)
        return {};
    const std::size_t end =
        span.last >= kMaxScan ? longest : std::min(longest, (span.last + 1) * kScanLength);
    return {span.first * kScanLength, end};
}

namespace {

struct Column {
    const std::uint16_t* samples;
    std::size_t size;
};

// Rows [first, end) as text into out, which has room for them; returns the bytes written.
std::size_t FormatRows(const std::vector<Column>& columns, std::size_t first, std::size_t end,
                       char* out) noexcept
{
    const DigitTable& digits = Digits();
    std::size_t shortest = columns.front().size;
    for (const Column& c : columns)
        shortest = std::min(shortest, c.size);
    char* const start = out;
    for (std::size_t i = first; i < end; ++i) {
        if (i < shortest) {
            for (const Column& c : columns) {
                const auto& field = digits.text[c.samples[i]];
                std::memcpy(out, field.data(), 8);
                out += field[7];
                *out++ = ',';
            }
        } else {
            for (const Column& c : columns) {
                if (i < c.size) {
                    const auto& field = digits.text[c.samples[i]];
                    std::memcpy(out, field.data(), 8);
                    out += field[7];
                }
                *out++ = ',';
            }
        }
        out[-1] = '\n';
    }
    return static_cast<std::size_t>(out - start);
}

// Rows formatted a block at a time on every thread, written in order on this one.
// The blocks under way, all threads together, stay within a cache's reach: more of them
// only wait for the sink longer, and out of cache it takes them slower.
constexpr std::size_t kBlocksBytes = std::size_t{16} << 20;
constexpr std::size_t kSmallestBlockBytes = std::size_t{512} << 10;
constexpr std::size_t kLargestBlockBytes = std::size_t{4} << 20;

struct Block {
    std::vector<char> text;
    std::size_t used = 0;
};

} // namespace

void WriteCsv(const ChannelStore& store, ScanSpan span, const CsvSink& sink, const CsvPulse& pulse)
{
    std::vector<Column> columns;
    std::string header;
    for (const TGraphList& list : store.GraphData)
        for (const TGraphData& channel : list) {
            header += columns.empty() ? "" : ",";
            header += CsvField(channel.FileName);
            columns.push_back({channel.Samples.data(), ReadSampleCount(channel)});
        }
    header += '\n';
    sink(header.data(), header.size());

    const CsvRows rows = CsvRowsOf(store, span);
    if (rows.end <= rows.first)
        return;
    // A block under way for each thread, this one included; it formats a block itself
    // when no helper has taken it by its turn.
    const std::size_t workers = UsableThreads();
    WorkerPool pool(workers - 1);
    // At most 6 bytes a field, and 2 more for the last field's 8-byte copy.
    const std::size_t rowBytes = 6 * columns.size();
    const std::size_t blockRows = std::max<std::size_t>(
        1, std::clamp(kBlocksBytes / workers, kSmallestBlockBytes, kLargestBlockBytes) / rowBytes);
    const std::size_t blockBytes = blockRows * rowBytes + 8;

    struct Pending {
        Block block;
        WorkerPool::Job job;
    };
    std::deque<Pending> ahead;
    // Whatever ends the export, the blocks under way are taken back or waited for.
    struct FinishAll {
        std::deque<Pending>& ahead;
        ~FinishAll()
        {
            for (Pending& p : ahead)
                p.job.Finish();
        }
    } finishAll{ahead};
    std::vector<std::vector<char>> spare;
    std::size_t next = rows.first;
    const auto startBlock = [&] {
        const std::size_t first = next;
        const std::size_t end = std::min(rows.end, first + blockRows);
        next = end;
        std::vector<char> text;
        if (!spare.empty()) {
            text = std::move(spare.back());
            spare.pop_back();
        }
        text.resize(blockBytes);
        Pending& p = ahead.emplace_back();
        p.block.text = std::move(text);
        p.job = WorkerPool::Submit(&pool, [&columns, first, end, block = &p.block] {
            block->used = FormatRows(columns, first, end, block->text.data());
        });
    };
    while (next < rows.end && ahead.size() < workers)
        startBlock();
    while (!ahead.empty()) {
        ahead.front().job.Wait();
        Block block = std::move(ahead.front().block);
        ahead.pop_front();
        sink(block.text.data(), block.used);
        spare.push_back(std::move(block.text));
        const std::size_t done = next - ahead.size() * blockRows;
        if (pulse && pulse(static_cast<double>(std::min(done, rows.end) - rows.first) /
                           static_cast<double>(rows.end - rows.first)))
            throw ECsvCancelled(); // the blocks under way are waited for as they go
        if (next < rows.end)
            startBlock();
    }
}

} // namespace orvalis
