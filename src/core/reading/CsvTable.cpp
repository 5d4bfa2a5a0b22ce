#include "CsvTable.h"

#include "TableParser.h"
#include "WorkerPool.h"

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

} // namespace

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
    const std::size_t threads = std::min<std::size_t>(UsableThreads(), 8);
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
