/*
 * Streams a span of the store as CSV into a replacement file, chunk by chunk.
 */
#include "CsvFile.h"

#include "Errors.h"
#include "ReplacedFile.h"

namespace orvalis {

void SaveCsv(const ChannelStore& store, ScanSpan span, const std::string& path,
             const CsvPulse& pulse, const CsvOptions& options)
{
    try {
        ReplacedFile file(path);
        WriteCsv(
            store, span, [&file](const char* data, std::size_t size) { file.Write(data, size); },
            pulse, options);
        // Reached only once WriteCsv returns normally; an exception from it skips the commit.
        file.Commit();
    } catch (const FileWriteError& e) {
        throw Exception("Cannot write " + path + ": " + e.what());
    }
}

} // namespace orvalis
