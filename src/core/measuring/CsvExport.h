#pragma once

#include "ChannelStore.h"
#include "ScanSpan.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

// Takes the CSV text in pieces, in order.
using CsvSink = std::function<void(const char* data, std::size_t size)>;
// Called between pieces with the share of the rows written (0 to 1); true cancels.
using CsvPulse = std::function<bool(double share)>;

// The user cancelled an export: nothing is to be reported.
class ECsvCancelled : public std::runtime_error {
public:
    ECsvCancelled() : std::runtime_error("Export cancelled") {}
};

// A CSV field: as it is, or in double quotes with its quotes doubled (RFC 4180) when it
// holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);

// What an export adds to the plain table; none of it by default.
struct CsvOptions {
    bool index = false; // a column "sample": each row's sample index
    // First, each row's time in seconds, its sample index over the rate: one column
    // "time_s" when every range with channels and a rate has the same one; otherwise one
    // column per range with a rate, "A:time_s", "B:time_s", "M:time_s", in range order.
    bool time = false;
    bool units = false; // a calibrated channel's values in its unit, raw × gain + offset
};

// The header field of each channel, in export order: its file name, with its range letter
// ("A:run0.txt") when another channel of the export has the same name, so every column
// has a name of its own.
std::vector<std::string> CsvChannelNames(const ChannelStore& store);

// The rows of the samples that `span` covers, first sample index to last, over every
// channel of the store: a header row of the channels' names (range A's, B's, then Mixed
// Range's; CsvChannelNames), then one row per sample index, each channel's value or an
// empty field where it has no sample; "\n" ends every row. Throws ECsvCancelled when
// pulse asks to, EUnitsError for options.time when no range with channels has a rate.
// The time and calibrated values are the shortest text that reads back as the same
// double; the columns begin time, then sample, then the channels.
void WriteCsv(const ChannelStore& store, ScanSpan span, const CsvSink& sink,
              const CsvPulse& pulse = {}, const CsvOptions& options = {});

// The sample indices [first, end) that WriteCsv writes rows for.
struct CsvRows {
    std::size_t first = 0;
    std::size_t end = 0;
};
CsvRows CsvRowsOf(const ChannelStore& store, ScanSpan span);

} // namespace orvalis
