#include "CsvTable.h"

#include "Errors.h"
#include "IntegerSyntax.h"
#include "SeriesNames.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <sched.h>

namespace orvalis {

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail) noexcept
{
    if (text.size() < tail.size())
        return false;
    text.remove_prefix(text.size() - tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

// The name without a compression's extension.
std::string_view InnerName(std::string_view fileName) noexcept
{
    for (const std::string_view tail : {std::string_view(".gz"), std::string_view(".zst")})
        if (EndsWithNoCase(fileName, tail))
            return fileName.substr(0, fileName.size() - tail.size());
    return fileName;
}

constexpr std::size_t kReadBytes = std::size_t{1} << 20;

// Where a field stands, for its error.
struct Place {
    std::int64_t line = 0;   // 1-based
    std::int64_t column = 0; // 1-based
};

template <class E>
std::exception_ptr Fault(E error, const std::string& fileName, Place place)
{
    error.SetLocation(fileName, place.line);
    error.SetColumn(place.column);
    return std::make_exception_ptr(std::move(error));
}

std::exception_ptr FormatFault(const std::string& what, const std::string& fileName, Place place)
{
    return Fault(EFormatError(std::string(ExtractFileName(fileName)) + ": " + what), fileName,
                 place);
}

// A field of the row being parsed: a piece of the buffer, or of held_ when its quotes
// were undoubled.
struct FieldView {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool held = false;
    bool quoted = false;
};

// The table's text a buffer at a time: a row is parsed once the buffer holds it whole,
// and what follows the last whole row is kept for the next read.
class TableParser {
public:
    TableParser(ByteStream& in, const std::string& fileName, char delimiter, const ReadPulse& pulse)
        : in_(in)
        , fileName_(fileName)
        , delimiter_(delimiter)
        , pulse_(pulse)
    {
    }

    FileColumns Run();
    // Rows of plain digits from the start of the stream on, until one that is not or the
    // end: for a segment of the table on a thread of its own, columns given.
    void RunPlain(std::size_t columns);
    bool Whole() const noexcept { return whole_; }
    std::uint64_t Taken() const noexcept { return in_.FileBytesRead() - (end_ - begin_); }
    std::size_t Rows() const noexcept { return rows_; }
    std::vector<BigVector<std::uint16_t>>& Columns() noexcept { return result_.columns; }

private:
    enum class Parsed { Row, More, Unclosed, TooLong, End };

    bool Fill();
    Parsed Next();
    Parsed ParseRow();
    Parsed ReadField(FieldView& field, bool& rowEnd);
    bool FastRow();
    void AddRow(std::int64_t line);
    void Fail(std::exception_ptr fault)
    {
        result_.fault = std::move(fault);
        stop_ = true;
    }
    std::string_view Text(const FieldView& field) const noexcept
    {
        return field.held ? std::string_view(held_).substr(field.offset, field.length)
                          : std::string_view(buffer_.data() + field.offset, field.length);
    }
    bool IsBreak(char c) const noexcept { return c == '\n' || c == '\r'; }

    ByteStream& in_;
    const std::string& fileName_;
    char delimiter_;
    const ReadPulse& pulse_;

    std::vector<char> buffer_;
    std::size_t begin_ = 0; // the first byte not parsed
    std::size_t end_ = 0;   // the bytes held
    bool ended_ = false;    // the stream is read to its end

    std::vector<FieldView> fields_; // of the row parsed last
    std::string held_;              // quoted fields' texts, quotes undoubled
    std::int64_t rowLine_ = 1;      // where that row begins
    std::int64_t line_ = 1;         // where the row at begin_ begins
    std::int64_t emptyLine_ = 0;    // the first of empty rows not yet followed; 0: none
    std::size_t rows_ = 0;          // data rows taken
    std::vector<std::uint8_t> columnEnded_;
    FileColumns result_;
    bool stop_ = false;
    bool whole_ = false; // RunPlain reached the end
    void RunSegments();
};

// A stretch of a file, as a stream of its own.
class RangeStream final : public ByteStream {
public:
    RangeStream(ChannelFile& file, std::uint64_t begin, std::uint64_t end)
        : file_(file)
        , begin_(begin)
        , at_(begin)
        , end_(end)
    {
    }
    std::size_t Read(char* into, std::size_t bytes) override
    {
        bytes = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, end_ - at_));
        const std::size_t got = bytes == 0 ? 0 : file_.ReadAt(at_, into, bytes);
        at_ += got;
        return got;
    }
    std::uint64_t FileBytesRead() const noexcept override { return at_ - begin_; }
    std::uint64_t FileBytes() const noexcept override { return end_ - begin_; }

private:
    ChannelFile& file_;
    std::uint64_t begin_, at_, end_;
};

// Below this a table is read on one thread: starting more costs more than it saves.
constexpr std::uint64_t kSegmentedTableBytes = std::uint64_t{16} << 20;

std::size_t UsableCores() noexcept
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// More text after what is held: false when a row would grow past kMaxTableRowBytes.
bool TableParser::Fill()
{
    if (ended_)
        return true;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ > kMaxTableRowBytes)
        return false;
    if (buffer_.size() < end_ + kReadBytes + 1)
        buffer_.resize(end_ + kReadBytes + 1);
    if (pulse_ && in_.FileBytes() > 0 &&
        pulse_(double(in_.FileBytesRead()) / double(in_.FileBytes()))) {
        ELoadCancelled cancelled;
        cancelled.SetLocation(fileName_, 0);
        throw cancelled;
    }
    const std::size_t got = in_.Read(buffer_.data() + end_, buffer_.size() - 1 - end_);
    ended_ = got == 0;
    end_ += got;
    buffer_[end_] = '\0'; // stops the fast path's digits
    return true;
}

// One field from begin_ on; begin_ then stands after its delimiter or its row's break.
TableParser::Parsed TableParser::ReadField(FieldView& field, bool& rowEnd)
{
    const char* const data = buffer_.data();
    const std::size_t start = begin_;
    std::size_t p = start;
    field = FieldView();
    if (p < end_ && data[p] == '"') {
        field.held = field.quoted = true;
        field.offset = held_.size();
        std::size_t q = p + 1;
        for (;;) {
            const void* quote = std::memchr(data + q, '"', end_ - q);
            if (!quote)
                return ended_ ? Parsed::Unclosed : Parsed::More;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
            held_.append(data + q, at - q);
            if (at + 1 == end_ && !ended_)
                return Parsed::More;
            if (at + 1 < end_ && data[at + 1] == '"') {
                held_ += '"';
                q = at + 2;
                continue;
            }
            p = at + 1;
            break;
        }
        field.length = held_.size() - field.offset;
    }
    std::size_t q = p;
    while (q < end_ && data[q] != delimiter_ && !IsBreak(data[q]))
        ++q;
    if (q == end_ && !ended_)
        return Parsed::More;
    if (!field.quoted || q > p) // text after a closing quote: the field as it stands
        field = FieldView{start, q - start, false, false};
    if (q == end_) {
        rowEnd = true;
        begin_ = q;
    } else if (data[q] == delimiter_) {
        rowEnd = false;
        begin_ = q + 1;
    } else if (data[q] == '\r') {
        if (q + 1 == end_ && !ended_)
            return Parsed::More;
        rowEnd = true;
        begin_ = q + 1 < end_ && data[q + 1] == '\n' ? q + 2 : q + 1;
    } else {
        rowEnd = true;
        begin_ = q + 1;
    }
    return Parsed::Row;
}

// The row at begin_ into fields_; with More, Unclosed or TooLong begin_ stays.
TableParser::Parsed TableParser::ParseRow()
{
    const std::size_t start = begin_;
    fields_.clear();
    held_.clear();
    bool rowEnd = false;
    while (!rowEnd) {
        FieldView field;
        const Parsed parsed = ReadField(field, rowEnd);
        if (parsed != Parsed::Row) {
            begin_ = start;
            return parsed;
        }
        fields_.push_back(field);
    }
    std::int64_t breaks = 0;
    const char* const data = buffer_.data();
    for (std::size_t i = start; i < begin_; ++i)
        breaks += data[i] == '\n' || (data[i] == '\r' && (i + 1 == end_ || data[i + 1] != '\n'));
    rowLine_ = line_;
    line_ += breaks;
    return Parsed::Row;
}

TableParser::Parsed TableParser::Next()
{
    for (;;) {
        if (begin_ == end_) {
            if (ended_)
                return Parsed::End;
            Fill();
            continue;
        }
        const Parsed parsed = ParseRow();
        if (parsed != Parsed::More)
            return parsed;
        if (!Fill())
            return Parsed::TooLong;
    }
}

// A row of plain digits, as most tables are: false, with nothing taken, for anything
// else, which the general path then reads.
bool TableParser::FastRow()
{
    const char* const data = buffer_.data();
    const std::size_t columns = result_.columns.size();
    constexpr std::size_t kMaxFast = 256;
    if (columns > kMaxFast)
        return false;
    std::uint32_t values[kMaxFast];
    std::size_t p = begin_;
    for (std::size_t c = 0; c < columns; ++c) {
        std::uint32_t v = 0;
        std::size_t digits = 0;
        while (digits < 6) {
            const auto d = static_cast<unsigned char>(data[p] - '0');
            if (d > 9)
                break;
            v = v * 10 + d;
            ++p;
            ++digits;
        }
        if (digits == 0 || digits == 6 || v > 65535 || columnEnded_[c] || p >= end_)
            return false;
        values[c] = v;
        if (c + 1 < columns) {
            if (data[p] != delimiter_)
                return false;
            ++p;
        } else if (data[p] == '\n') {
            ++p;
        } else if (data[p] == '\r' && p + 1 < end_ && data[p + 1] == '\n') {
            p += 2;
        } else {
            return false;
        }
    }
    for (std::size_t c = 0; c < columns; ++c)
        result_.columns[c].push_back(static_cast<std::uint16_t>(values[c]));
    ++rows_;
    ++line_;
    begin_ = p;
    return true;
}

void TableParser::AddRow(std::int64_t line)
{
    const std::size_t columns = result_.columns.size();
    if (fields_.size() != columns) {
        const std::size_t n = fields_.size();
        Fail(FormatFault("a row of " + std::to_string(n) + (n == 1 ? " field" : " fields") +
                             " in a table of " + std::to_string(columns) + " columns",
                         fileName_, {line, static_cast<std::int64_t>(std::min(n, columns) + 1)}));
        return;
    }
    for (std::size_t c = 0; c < columns; ++c) {
        const Place place{line, static_cast<std::int64_t>(c) + 1};
        const std::string_view text = Text(fields_[c]);
        if (text.empty() && !fields_[c].quoted) {
            columnEnded_[c] = 1;
            continue;
        }
        std::exception_ptr fault;
        std::int32_t v = 0;
        if (columnEnded_[c])
            fault = FormatFault("a value after the end of its column", fileName_, place);
        else if (!TryStrToInt(text, v))
            fault = Fault(EConvertError(text), fileName_, place);
        else if (v < 0 || v > 65535)
            fault = Fault(ERangeError(), fileName_, place);
        if (fault) {
            // The rows before this one stay, whole.
            for (std::size_t b = 0; b < c; ++b)
                if (result_.columns[b].size() > rows_)
                    result_.columns[b].pop_back();
            Fail(std::move(fault));
            return;
        }
        result_.columns[c].push_back(static_cast<std::uint16_t>(v));
    }
    ++rows_;
}

void TableParser::RunPlain(std::size_t columns)
{
    result_.columns.resize(columns);
    columnEnded_.assign(columns, 0);
    try {
        for (auto& column : result_.columns)
            column.reserve(static_cast<std::size_t>(in_.FileBytes() / (2 * columns) + 1));
    } catch (const std::bad_alloc&) {
    }
    Fill();
    for (;;) {
        if (FastRow())
            continue;
        if (begin_ == end_ && ended_) {
            whole_ = true;
            return;
        }
        // A row cut by the buffer's end is read whole with the next text.
        if (!ended_ && !std::memchr(buffer_.data() + begin_, '\n', end_ - begin_)) {
            if (!Fill())
                return;
            continue;
        }
        return; // a row that is not plain digits: the general path reads it in turn
    }
}

// A long table of plain rows is cut into segments at row breaks, each read on a thread
// of its own; they are taken in order for as long as each was read whole, and the
// general path goes on from where the first that was not stopped. A break inside
// quotes can only follow a row that is not plain, so every segment taken begins at a
// row's start.
void TableParser::RunSegments()
{
    ChannelFile* const file = in_.File();
    if (!file || emptyLine_ != 0 || stop_)
        return;
    const std::uint64_t start = Taken();
    const std::uint64_t size = in_.FileBytes();
    const std::size_t threads = std::min<std::size_t>(UsableCores(), 8);
    if (size < start + kSegmentedTableBytes || threads < 2)
        return;
    std::vector<std::uint64_t> cuts{start};
    for (std::size_t i = 1; i < threads; ++i) {
        std::uint64_t at = start + (size - start) / threads * i;
        char probe[4096];
        const std::size_t got = file->ReadAt(at, probe, sizeof probe);
        const void* nl = std::memchr(probe, '\n', got);
        if (!nl)
            continue;
        at += static_cast<std::uint64_t>(static_cast<const char*>(nl) - probe) + 1;
        if (at > cuts.back() && at < size)
            cuts.push_back(at);
    }
    cuts.push_back(size);
    const std::size_t columns = result_.columns.size();
    struct Segment {
        std::unique_ptr<RangeStream> stream;
        std::unique_ptr<TableParser> parser;
        std::future<void> task;
    };
    std::vector<Segment> segments(cuts.size() - 1);
    const ReadPulse none;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        Segment& s = segments[i];
        s.stream = std::make_unique<RangeStream>(*file, cuts[i], cuts[i + 1]);
        s.parser = std::make_unique<TableParser>(*s.stream, fileName_, delimiter_, none);
        TableParser* const parser = s.parser.get();
        s.task = std::async(std::launch::async, [parser, columns] { parser->RunPlain(columns); });
    }
    std::uint64_t resume = start;
    bool taking = true;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        Segment& s = segments[i];
        while (s.task.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            if (pulse_ && pulse_(double(cuts[i] - start) / double(size - start) / 2)) {
                for (Segment& other : segments)
                    if (other.task.valid())
                        other.task.wait();
                ELoadCancelled cancelled;
                cancelled.SetLocation(fileName_, 0);
                throw cancelled;
            }
        }
        s.task.get();
        if (!taking)
            continue;
        for (std::size_t c = 0; c < columns; ++c) {
            auto& from = s.parser->Columns()[c];
            result_.columns[c].insert(result_.columns[c].end(), from.begin(), from.end());
            from = BigVector<std::uint16_t>();
        }
        rows_ += s.parser->Rows();
        line_ += static_cast<std::int64_t>(s.parser->Rows());
        resume = cuts[i] + s.parser->Taken();
        taking = s.parser->Whole();
        s.parser.reset();
    }
    if (!in_.SeekTo(resume))
        throw EFOpenError(fileName_);
    begin_ = end_ = 0;
    ended_ = false;
    Fill();
}

FileColumns TableParser::Run()
{
    while (end_ < 3 && !ended_)
        Fill();
    if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0)
        begin_ = 3;
    const auto failAtRow = [&](Parsed parsed) {
        const Place place{line_, 1};
        if (emptyLine_ != 0) // a row follows the empty ones, and that fault comes first
            Fail(FormatFault("an empty row inside the table", fileName_, {emptyLine_, 1}));
        else if (parsed == Parsed::Unclosed)
            Fail(FormatFault("a quote that is never closed", fileName_, place));
        else
            Fail(
                FormatFault("a row longer than " + std::to_string(kMaxTableRowBytes >> 20) + " MiB",
                            fileName_, place));
    };

    Parsed parsed = Next();
    if (parsed != Parsed::Row) {
        if (parsed != Parsed::End)
            failAtRow(parsed);
        return std::move(result_);
    }
    const std::size_t columns = fields_.size();
    bool header = false;
    for (const FieldView& field : fields_) {
        std::int32_t v = 0;
        header = header || !TryStrToInt(Text(field), v);
    }
    const std::string name(ExtractFileName(fileName_));
    for (std::size_t c = 0; c < columns; ++c) {
        const std::string_view text = header ? Text(fields_[c]) : std::string_view();
        result_.names.push_back(text.empty() ? name + ":" + std::to_string(c) : std::string(text));
    }
    result_.columns.resize(columns);
    columnEnded_.assign(columns, 0);
    // Room for as many rows as the text could hold, only mapped until it is used.
    if (in_.FileBytes() > 0) {
        try {
            for (auto& column : result_.columns)
                column.reserve(static_cast<std::size_t>(in_.FileBytes() / columns + 1));
        } catch (const std::bad_alloc&) {
        }
    }
    if (!header)
        AddRow(rowLine_);
    RunSegments();

    while (!stop_) {
        if (emptyLine_ == 0 && FastRow())
            continue;
        parsed = Next();
        if (parsed == Parsed::End)
            break;
        if (parsed != Parsed::Row) {
            failAtRow(parsed);
            break;
        }
        if (fields_.size() == 1 && fields_[0].length == 0 && !fields_[0].quoted) {
            // Empty rows end a table; one that a row follows is a fault there.
            if (emptyLine_ == 0)
                emptyLine_ = rowLine_;
            continue;
        }
        if (emptyLine_ != 0) {
            Fail(FormatFault("an empty row inside the table", fileName_, {emptyLine_, 1}));
            break;
        }
        AddRow(rowLine_);
    }
    return std::move(result_);
}

} // namespace

bool HasTableName(std::string_view fileName) noexcept
{
    const std::string_view inner = InnerName(fileName);
    return EndsWithNoCase(inner, ".csv") || EndsWithNoCase(inner, ".tsv");
}

char TableDelimiter(std::string_view fileName, std::string_view head) noexcept
{
    if (!HasTableName(fileName))
        return 0;
    const bool tsv = EndsWithNoCase(InnerName(fileName), ".tsv");
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        head.remove_prefix(3);
    bool quoted = false;
    for (const char c : head) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\n' || c == '\r')
            return 0;
        else if (c == '\t' || (!tsv && (c == ',' || c == ';')))
            return c;
    }
    return 0;
}

FileColumns ReadCsvTable(ByteStream& in, const std::string& fileName, char delimiter,
                         const ReadPulse& pulse)
{
    TableParser parser(in, fileName, delimiter, pulse);
    return parser.Run();
}

} // namespace orvalis
