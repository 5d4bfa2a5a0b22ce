#pragma once

#include "FileColumns.h"

#include <string>

namespace orvalis {

// What a dropped file is: one channel of a text series, or a file that holds every
// channel of the range itself.
enum class FileKind {
    Series, // a channel of a series of text files
    Sound,  // a sound file, by its first bytes
    Table,  // a CSV or TSV table, by its name and its first line
};

// Never throws: a file that cannot be read is a series, which then fails as one.
FileKind FileKindOf(const std::string& fileName) noexcept;

// The file's channels, read whole (never for FileKind::Series). Throws as the reader
// of its kind does.
FileColumns ReadFileColumns(const std::string& fileName, FileKind kind, const ReadPulse& pulse);

} // namespace orvalis
