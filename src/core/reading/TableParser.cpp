/*
 * Cuts delimited text into rows of fields and stores their values as 16-bit numbers, one vector
 * per column. A row is parsed only from bytes already held: when they stop inside it, Next has
 * Fill append more and parses that row again from its first byte. FastRow takes rows of bare
 * digits without building fields, while AddRow converts the fields that ParseRow left in fields_.
 * Both raise rows_ only once the whole row is stored, and AddRow relies on that to undo a bad row.
 */
#include "TableParser.h"

#include "IntegerSyntax.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orvalis {

// More text after what is held: false when a row would grow past kMaxTableRowBytes.
bool TableParser::Fill()
{
    if (ended_)
        return true;
    // Moving the unparsed tail to the front makes earlier offsets into the buffer stale, so a row
    // cut short is parsed afresh, not resumed.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // After the move end_ counts only the unfinished row, so the limit is tested before another
    // read makes it longer.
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
            // A quote in the last held byte may be the first of a doubled pair, so the byte after
            // it must be seen first.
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
    // The last row may end without a break. After a final delimiter the next call arrives here at
    // once and gives an empty field.
    if (q == end_) {
        rowEnd = true;
        begin_ = q;
    } else if (data[q] == delimiter_) {
        rowEnd = false;
        begin_ = q + 1;
    } else if (data[q] == '\r') {
        // A CR in the last held byte may be half of a CR LF split between two reads; ending the
        // row here would leave the LF to pass for an empty row.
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
            // The result can be ignored: nothing is unparsed, so end_ is 0 when the limit is
            // tested.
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
    // Values wait here until the whole row has passed, so a false return leaves the columns
    // untouched.
    std::uint32_t values[kMaxFast];
    std::size_t p = begin_;
    for (std::size_t c = 0; c < columns; ++c) {
        std::uint32_t v = 0;
        std::size_t digits = 0;
        // Stopping at six digits keeps v below 1000000, far from overflow; 65535 needs five, so
        // 000042 goes to the general path.
        while (digits < 6) {
            const auto d = static_cast<unsigned char>(data[p] - '0');
            if (d > 9)
                break;
            v = v * 10 + d;
            ++p;
            ++digits;
        }
        // With p at end_ the number may go on in the next read, so its digits cannot be trusted
        // yet.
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
        // The column reported is the first one missing or surplus: 3 fields in a table of 5 give
        // column 4, 7 fields give column 6.
        Fail(FormatFault("a row of " + std::to_string(n) + (n == 1 ? " field" : " fields") +
                             " in a table of " + std::to_string(columns) + " columns",
                         fileName_, {line, static_cast<std::int64_t>(std::min(n, columns) + 1)}));
        return;
    }
    for (std::size_t c = 0; c < columns; ++c) {
        const Place place{line, static_cast<std::int64_t>(c) + 1};
        const std::string_view text = Text(fields_[c]);
        // An unquoted empty field ends its column: nothing is stored, later empty fields are
        // accepted, and a later value is a fault.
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

} // namespace orvalis
