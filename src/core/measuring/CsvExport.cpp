#include "CsvExport.h"

#include "ChannelRead.h"
#include "WorkerPool.h"

#include <algorithm>
#include <array>
#include <charconv>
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

// A calibration's value of every count as its shortest text, so that a calibrated field
// is one copy of 32 bytes, as a raw one is of 8: the text, then its length in the last byte.
struct ValueTable {
    double gain;
    double offset;
    std::vector<std::array<char, 32>> text;

    explicit ValueTable(const Calibration& c) : gain(c.gain), offset(c.offset), text(65536)
    {
        for (std::uint32_t v = 0; v < 65536; ++v) {
            char* const start = text[v].data();
            const char* end = std::to_chars(start, start + 31, c.Value(v)).ptr;
            text[v][31] = static_cast<char>(end - start);
        }
    }
};

struct Column {
    const std::uint16_t* samples;
    std::size_t size;
    const ValueTable* values; // only with the units option; null: counts
};

// Room for a row's index and its comma.
constexpr std::size_t kIndexBytes = 21;
// Room for a double's shortest text ("-2.2250738585072014e-308") and its comma.
constexpr std::size_t kDoubleBytes = 25;

// What begins each row: the time columns' rates, then the index.
struct RowStart {
    std::vector<double> rates;
    bool index = false;
};

// Rows [first, end) of raw columns as text into out, which has room for them; returns the
// bytes written.
std::size_t FormatRawRows(const std::vector<Column>& columns, std::size_t first, std::size_t end,
                          bool index, char* out) noexcept
{
    const DigitTable& digits = Digits();
    std::size_t shortest = columns.front().size;
    for (const Column& c : columns)
        shortest = std::min(shortest, c.size);
    char* const start = out;
    for (std::size_t i = first; i < end; ++i) {
        if (index) {
            out = std::to_chars(out, out + kIndexBytes, i).ptr;
            *out++ = ',';
        }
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

// As FormatRawRows, with time columns and calibrated columns.
std::size_t FormatRows(const std::vector<Column>& columns, std::size_t first, std::size_t end,
                       const RowStart& start, char* out) noexcept
{
    const bool plain =
        start.rates.empty() && std::none_of(columns.begin(), columns.end(),
                                            [](const Column& c) { return c.values != nullptr; });
    if (plain)
        return FormatRawRows(columns, first, end, start.index, out);
    const DigitTable& digits = Digits();
    char* const begin = out;
    for (std::size_t i = first; i < end; ++i) {
        // The integer index over the rate, never a sum of steps: exact as far as double is.
        for (const double rate : start.rates) {
            out = std::to_chars(out, out + kDoubleBytes, static_cast<double>(i) / rate).ptr;
            *out++ = ',';
        }
        if (start.index) {
            out = std::to_chars(out, out + kIndexBytes, i).ptr;
            *out++ = ',';
        }
        for (const Column& c : columns) {
            if (i < c.size) {
                if (c.values) {
                    const auto& field = c.values->text[c.samples[i]];
                    std::memcpy(out, field.data(), 32);
                    out += field[31];
                } else {
                    const auto& field = digits.text[c.samples[i]];
                    std::memcpy(out, field.data(), 8);
                    out += field[7];
                }
            }
            *out++ = ',';
        }
        out[-1] = '\n';
    }
    return static_cast<std::size_t>(out - begin);
}

// The rates of the time columns: one when the ranges with channels and a rate agree.
std::vector<double> TimeRates(const ChannelStore& store, std::vector<std::string>& names)
{
    std::vector<double> rates;
    std::vector<std::int32_t> ranges;
    for (std::int32_t r = 0; r < kRangeCount; ++r) {
        const auto rate = store.Units[static_cast<std::size_t>(r)].RateInUse();
        if (rate && !store.GraphData[static_cast<std::size_t>(r)].empty()) {
            rates.push_back(*rate);
            ranges.push_back(r);
        }
    }
    if (rates.empty())
        throw EUnitsError("No range has a sample rate, so there is no time for time_s");
    if (std::all_of(rates.begin(), rates.end(), [&](double r) { return r == rates.front(); })) {
        names.push_back("time_s");
        return {rates.front()};
    }
    for (const std::int32_t r : ranges)
        names.push_back(std::string(1, "ABM"[r]) + ":time_s");
    return rates;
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

namespace {

const ValueTable& TableOf(std::deque<ValueTable>& tables, const Calibration& c)
{
    for (const ValueTable& table : tables)
        // Bit for bit: an offset of -0 writes a count's value 0 as "-0".
        if (std::memcmp(&table.gain, &c.gain, sizeof c.gain) == 0 &&
            std::memcmp(&table.offset, &c.offset, sizeof c.offset) == 0)
            return table;
    return tables.emplace_back(c);
}

} // namespace

std::vector<std::string> CsvChannelNames(const ChannelStore& store)
{
    std::vector<std::string> names;
    std::vector<std::int32_t> ranges;
    for (std::int32_t r = 0; r < kRangeCount; ++r)
        for (const TGraphData& channel : store.GraphData[static_cast<std::size_t>(r)]) {
            names.push_back(channel.FileName);
            ranges.push_back(r);
        }
    std::vector<std::string> fields(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool shared = std::count(names.begin(), names.end(), names[i]) > 1;
        fields[i] = shared ? std::string(1, "ABM"[ranges[i]]) + ":" + names[i] : names[i];
    }
    return fields;
}

void WriteCsv(const ChannelStore& store, ScanSpan span, const CsvSink& sink, const CsvPulse& pulse,
              const CsvOptions& options)
{
    std::vector<Column> columns;
    std::deque<ValueTable> tables; // one per calibration, shared by its channels
    std::vector<std::string> names;
    RowStart start;
    if (options.time)
        start.rates = TimeRates(store, names);
    start.index = options.index;
    if (options.index)
        names.push_back("sample");
    for (const std::string& name : CsvChannelNames(store))
        names.push_back(CsvField(name));
    std::size_t rowBytes = start.rates.size() * kDoubleBytes + (options.index ? kIndexBytes : 0);
    for (std::size_t r = 0; r < store.GraphData.size(); ++r)
        for (std::size_t c = 0; c < store.GraphData[r].size(); ++c) {
            const TGraphData& channel = store.GraphData[r][c];
            const Calibration* calibration =
                options.units ? store.Units[r].CalibrationOf(c) : nullptr;
            columns.push_back({channel.Samples.data(), ReadSampleCount(channel),
                               calibration ? &TableOf(tables, *calibration) : nullptr});
            // At most 6 bytes a raw field, and 2 more for the last field's 8-byte copy.
            rowBytes += calibration ? kDoubleBytes : 6;
        }
    std::string header;
    for (const std::string& name : names)
        header += (header.empty() ? "" : ",") + name;
    header += '\n';
    sink(header.data(), header.size());

    const CsvRows rows = CsvRowsOf(store, span);
    if (rows.end <= rows.first)
        return;
    // A block under way for each thread, this one included; it formats a block itself
    // when no helper has taken it by its turn.
    const std::size_t workers = UsableThreads();
    WorkerPool pool(workers - 1);
    const std::size_t blockRows = std::max<std::size_t>(
        1, std::clamp(kBlocksBytes / workers, kSmallestBlockBytes, kLargestBlockBytes) / rowBytes);
    // Room for the last field's whole copy.
    const std::size_t blockBytes = blockRows * rowBytes + 32;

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
        p.job = WorkerPool::Submit(&pool, [&columns, &start, first, end, block = &p.block] {
            block->used = FormatRows(columns, first, end, start, block->text.data());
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
