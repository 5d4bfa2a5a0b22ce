#pragma once

#include "CsvTable.h"
#include "Errors.h"
#include "SeriesNames.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

inline constexpr std::size_t kReadBytes = std::size_t{1} << 20;

// Where a field stands, for its error.
struct Place {
    std::int64_t line = 0;   // 1-based
    std::int64_t column = 0; // 1-based
};

template <class E>
inline std::exception_ptr Fault(E error, const std::string& fileName, Place place)
{
    error.SetLocation(fileName, place.line);
    error.SetColumn(place.column);
    return std::make_exception_ptr(std::move(error));
}

inline std::exception_ptr FormatFault(const std::string& what, const std::string& fileName,
                                      Place place)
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

// The table's text a buffer at a time (CsvTable.cpp runs it, TableParser.cpp parses): a row is
// parsed once the buffer holds it whole, and what follows the last whole row is kept for the next
// read.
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

} // namespace orvalis
