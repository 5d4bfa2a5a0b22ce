#pragma once

#include "ByteStream.h"
#include "FileColumns.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalis {

// True for a name ending in .csv or .tsv, in any case, also before .gz or .zst.
bool HasTableName(std::string_view fileName) noexcept;

// The delimiter of a table whose text begins with head: the first ",", ";" or tab
// outside quotes on the first line (a tab only for a .tsv); 0 when that line holds
// none, and the file is no table.
char TableDelimiter(std::string_view fileName, std::string_view head) noexcept;

// A row longer than this is refused: a quote never closed would otherwise hold the
// whole file.
constexpr std::size_t kMaxTableRowBytes = std::size_t{16} << 20;

// One column per channel, in order. A first row that is not all integers names the
// channels; otherwise they are "NAME:k". Fields are RFC 4180 (quotes doubled within
// quotes, line breaks within quotes), values integers 0..65535 by the sample syntax;
// a column may end with empty fields to the end of the table. The first fault ends the
// reading, with every column holding the rows before the faulty one: "'x' is not a
// valid integer value", "Range check error", "a value after the end of its column",
// "a row of N fields in a table of M columns", "a quote that is never closed", each at
// its line and column. Throws ELoadCancelled when pulse asks, EOutOfMemory, and what the
// stream throws.
FileColumns ReadCsvTable(ByteStream& in, const std::string& fileName, char delimiter,
                         const ReadPulse& pulse);

} // namespace orvalis
