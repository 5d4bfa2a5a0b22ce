// libFuzzer target: on any bytes, the table reader must give what a plain reading of
// the table rules gives (a character at a time, the whole text at once): the same
// names, columns and first fault with its line and column, however the stream cuts
// the text. The same bytes as a raw file must give their whole frames and a fault for
// the bytes after them; bytes that begin as a sound file go to the sound reader, which
// must end in its columns or an error of ours. The first byte chooses the delimiter and how
// much each read of the stream gives; the rest is the file.
#include "ByteStream.h"
#include "CsvTable.h"
#include "Errors.h"
#include "IntegerSyntax.h"
#include "RawSamples.h"
#include "SoundFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orvalis;

// Aborting rather than throwing lets libFuzzer keep the input, and no catch block here can swallow
// the finding.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz finding: %s\n", what);
        std::abort();
    }
}

// The text a few bytes at a time, so that rows cross the reader's buffers.
class PiecesStream final : public ByteStream {
public:
    PiecesStream(std::string_view text, std::size_t piece) : text_(text), piece_(piece) {}
    std::size_t Read(char* into, std::size_t bytes) override
    {
        // The smallest of the request, the piece and what is left; at the end of the text this is
        // 0, which marks the end of the stream.
        const std::size_t n = std::min({bytes, piece_, text_.size() - at_});
        std::memcpy(into, text_.data() + at_, n);
        at_ += n;
        return n;
    }
    std::uint64_t FileBytesRead() const noexcept override { return at_; }
    std::uint64_t FileBytes() const noexcept override { return text_.size(); }

private:
    // Not owned: the text must outlive the stream.
    std::string_view text_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// The flag separates "" from nothing at all: an unquoted empty field ends its column, while a
// quoted one is a value and goes to the integer parser.
struct Field {
    std::string text;
    bool quoted = false; // and nothing after its closing quote
};

// The line is where the row starts, counted from 1; a quoted field may carry the row over several
// lines.
struct Row {
    std::vector<Field> fields;
    std::int64_t line = 0;
};

// The expected result, with the columns holding the rows accepted before the fault. Line and
// column count from 1 and stay 0 without a fault.
struct Table {
    std::vector<std::string> names;
    std::vector<std::vector<std::uint16_t>> columns;
    std::string fault; // "" for none
    std::int64_t line = 0;
    std::int64_t column = 0;
};

// Rows of the whole text; false at a quote never closed, with the line of its row.
bool SplitRows(std::string_view s, char delimiter, std::vector<Row>& rows, std::int64_t& badLine)
{
    std::size_t i = 0;
    std::int64_t line = 1;
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    // Counts \r\n once, at its \n, and a lone \r by itself: "\r\r\n" is two breaks. Breaks inside
    // quotes count too, which keeps the line numbers of later rows right.
    const auto breaksIn = [&](std::size_t from, std::size_t to) {
        std::int64_t n = 0;
        for (std::size_t k = from; k < to; ++k)
            n += s[k] == '\n' || (s[k] == '\r' && (k + 1 == s.size() || s[k + 1] != '\n'));
        return n;
    };
    // A final break starts no further row: "1\n" is one row, and "1\n\n" is two, the second with a
    // single empty field.
    while (i < s.size()) {
        const std::size_t rowStart = i;
        Row row;
        row.line = line;
        for (;;) {
            const std::size_t start = i;
            Field field;
            if (i < s.size() && s[i] == '"') {
                std::size_t k = i + 1;
                for (;;) {
                    if (k >= s.size()) {
                        badLine = line;
                        return false;
                    }
                    if (s[k] == '"') {
                        // A doubled quote stands for one quote and does not close the field.
                        if (k + 1 < s.size() && s[k + 1] == '"') {
                            field.text += '"';
                            k += 2;
                            continue;
                        }
                        ++k;
                        break;
                    }
                    field.text += s[k++];
                }
                field.quoted = true;
                i = k;
            }
            std::size_t q = i;
            while (q < s.size() && s[q] != delimiter && !isBreak(s[q]))
                ++q;
            // Text after the closing quote makes the whole field literal, its quotes included:
            // "12"x is kept as those five characters and is not quoted.
            if (!field.quoted || q > i)
                field = Field{std::string(s.substr(start, q - start)), false};
            row.fields.push_back(field);
            i = q;
            // Going round again after a delimiter gives "1," a second, empty field even at the end
            // of the text.
            if (i < s.size() && s[i] == delimiter) {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == '\r')
                i += i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
            else if (i < s.size())
                ++i;
            break;
        }
        line += breaksIn(rowStart, i);
        rows.push_back(row);
    }
    return true;
}

// Builds the expected table from rows already split. The first row fixes the number of columns and
// may be a header; later rows are checked in order, and the first fault ends the reading with the
// earlier rows kept.
Table Expect(std::string_view text, char delimiter, const std::string& name)
{
    Table t;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<Row> rows;
    std::int64_t badLine = 0;
    const bool closed = SplitRows(text, delimiter, rows, badLine);
    // The reader stops at a quote never closed, with the rows before it taken.
    if (rows.empty()) {
        if (!closed) {
            t.fault = name + ": a quote that is never closed";
            t.line = badLine;
            t.column = 1;
        }
        return t;
    }
    const std::size_t columns = rows[0].fields.size();
    bool header = false;
    // One field that is not an integer makes the whole row a header: "1,x" is names, "1,2" is
    // data. An empty name falls back to the file name and index, such as t.csv:0.
    for (const Field& f : rows[0].fields) {
        std::int32_t v;
        header = header || !TryStrToInt(f.text, v);
    }
    for (std::size_t c = 0; c < columns; ++c) {
        const std::string& h = rows[0].fields[c].text;
        t.names.push_back(header && !h.empty() ? h : name + ":" + std::to_string(c));
    }
    t.columns.resize(columns);
    std::vector<bool> ended(columns);
    // Empty rows are allowed at the end, so the first one is only remembered here and becomes a
    // fault when something follows it.
    std::int64_t emptyLine = 0;
    const auto fail = [&](std::string message, std::int64_t line, std::int64_t column) {
        t.fault = std::move(message);
        t.line = line;
        t.column = column;
    };
    for (std::size_t r = header ? 1 : 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (r > 0 && row.fields.size() == 1 && row.fields[0].text.empty() &&
            !row.fields[0].quoted) {
            if (emptyLine == 0)
                emptyLine = row.line;
            continue;
        }
        // Reports the first empty row, not the row that revealed it, and comes before any check of
        // the later row. The comma returns t after fail has filled it in.
        if (emptyLine != 0)
            return fail(name + ": an empty row inside the table", emptyLine, 1), t;
        if (row.fields.size() != columns) {
            const std::size_t n = row.fields.size();
            // The column is the first missing or first surplus field: in a table of 3, a row of 2
            // gives column 3 and a row of 5 gives column 4.
            fail(name + ": a row of " + std::to_string(n) + (n == 1 ? " field" : " fields") +
                     " in a table of " + std::to_string(columns) + " columns",
                 row.line, static_cast<std::int64_t>(std::min(n, columns) + 1));
            return t;
        }
        // Values wait here until the whole row has passed, so a faulty row adds nothing to any
        // column.
        std::vector<std::uint16_t> values;
        for (std::size_t c = 0; c < columns; ++c) {
            const Field& f = row.fields[c];
            const auto column = static_cast<std::int64_t>(c) + 1;
            if (f.text.empty() && !f.quoted) {
                // Columns may have different lengths, but one that has ended must stay empty. The
                // 0 only keeps values aligned with the field index and is skipped when the row is
                // stored.
                ended[c] = true;
                values.push_back(0);
                continue;
            }
            std::int32_t v = 0;
            if (ended[c])
                return fail(name + ": a value after the end of its column", row.line, column), t;
            if (!TryStrToInt(f.text, v))
                return fail(EConvertError(f.text).what(), row.line, column), t;
            if (v < 0 || v > 65535)
                return fail("Range check error", row.line, column), t;
            values.push_back(static_cast<std::uint16_t>(v));
        }
        for (std::size_t c = 0; c < columns; ++c)
            if (!(row.fields[c].text.empty() && !row.fields[c].quoted))
                t.columns[c].push_back(values[c]);
    }
    // The unclosed row is not in rows but still follows the empty ones, so an earlier empty row is
    // the first fault.
    if (!closed && emptyLine != 0)
        fail(name + ": an empty row inside the table", emptyLine, 1);
    else if (!closed)
        fail(name + ": a quote that is never closed", badLine, 1);
    return t;
}

void CheckTable(std::string_view text, char delimiter, std::size_t piece)
{
    const std::string name = "t.csv";
    const Table e = Expect(text, delimiter, name);
    PiecesStream stream(text, piece);
    // The reader gets a full path, while the expected names and messages use only the last part of
    // it.
    const FileColumns got = ReadCsvTable(stream, "/fuzz/" + name, delimiter, {});
    Check(got.names == e.names, "names");
    Check(got.columns.size() == e.columns.size(), "column count");
    for (std::size_t c = 0; c < got.columns.size(); ++c)
        Check(std::vector<std::uint16_t>(got.columns[c].begin(), got.columns[c].end()) ==
                  e.columns[c],
              "column values");
    std::string fault;
    std::int64_t line = 0, column = 0;
    // The reader hands its fault back beside the columns read so far, so it is rethrown here only
    // to get at its text and position.
    if (got.fault) {
        try {
            std::rethrow_exception(got.fault);
        } catch (const Exception& error) {
            fault = error.what();
            line = error.LineNumber();
            column = error.ColumnNumber();
        }
    }
    Check(fault == e.fault, "fault");
    Check(line == e.line, "fault line");
    Check(column == e.column, "fault column");
}

class Folder {
public:
    Folder()
    {
        char name[] = "/tmp/orvalis-table-fuzz-XXXXXX";
        Check(mkdtemp(name) != nullptr, "mkdtemp");
        path_ = name;
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void CheckFile(std::string_view bytes)
{
    // One folder serves every input of the process and is removed when statics are destroyed at
    // exit.
    static const Folder folder;
    const std::string file = folder.Path() + "/s.wav";
    std::filesystem::remove(file);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the readers open the file.
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    try {
        // Raw frames of 1 to 8 channels, after a skip of 0 to 3 bytes, from any bytes.
        const auto channels = static_cast<std::int32_t>(bytes.size() % 8 + 1);
        // The format follows from the size alone. For 18 bytes: 3 channels and a skip of 2 leave
        // 16 bytes, which is 2 frames of 6 bytes and 4 bytes over, so a fault is expected.
        const RawFormat format{channels, bytes.size() % 2 == 0, bytes.size() % 3 == 0,
                               bytes.size() % 4};
        const FileColumns raw = ReadRawSamples(file, format, {});
        const std::size_t data = bytes.size() > format.skip ? bytes.size() - format.skip : 0;
        Check(raw.columns.size() == std::size_t(channels), "raw channels");
        for (const auto& column : raw.columns)
            Check(column.size() == data / (2 * std::size_t(channels)), "raw frames");
        Check(bool(raw.fault) == (data % (2 * std::size_t(channels)) != 0), "raw fault");
    } catch (const Exception&) {
        Check(false, "raw reader raised");
    }
    if (!LooksLikeSoundFile(bytes))
        return;
    try {
        const FileColumns got = ReadSoundFile(file, {});
        Check(got.names.size() == got.columns.size() && !got.columns.empty(), "sound channels");
        for (const auto& column : got.columns)
            Check(column.size() == got.columns[0].size(), "sound channel lengths");
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static constexpr char kDelimiters[] = {',', ';', '\t', ','};
    // One byte drives both choices: 45 gives 45 % 4 = 1, a semicolon, and 45 / 4 % 16 * 7 + 1 = 78
    // bytes a read. Pieces run from 1 to 106 bytes.
    const char delimiter = kDelimiters[data[0] % 4];
    const std::size_t piece = std::size_t{1} + data[0] / 4 % 16 * 7;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckTable(text, delimiter, piece);
    // A piece longer than the text leaves the cuts to the reader's own requests; the result must
    // be the same as with small pieces.
    CheckTable(text, delimiter, text.size() + 1);
    CheckFile(text);
    return 0;
}
