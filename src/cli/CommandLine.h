#pragma once

#include "RangeUnits.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvalis {

// One user action on the window, performed in command-line order.
struct UserAction {
    enum class Kind { Drop, Scan, Rate, Calibrate };
    Kind kind = Kind::Drop;
    std::int32_t range = 0;    // Drop, Rate, Calibrate: 0 "Range A", 1 "Range B", 2 "Mixed Range"
    std::string path;          // Drop: the dropped path, bytes as given
    std::int32_t position = 0; // Scan: the requested selector position, not yet clamped
    double rate = 0;           // Rate: Hz, valid (RateProblem)
    std::optional<std::size_t> channel{}; // Calibrate: none for every channel the range holds
    Calibration calibration{};            // Calibrate: valid (CalibrationProblem)
    std::string raw{}; // Render Drop: the --raw before it (ParseRawFormat); "": none
};

// Render: --span FROM-TO, scans FROM to TO, both included.
struct SpanOption {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Render: --find CHANNEL:above|below:VALUE.
struct FindOption {
    bool anyChannel = true; // CHANNEL "any"
    std::int32_t range = 0; // 'a' 0, 'b' 1, 'm' 2
    std::int32_t channel = 0;
    bool above = true;      // "above"; false: "below"
    std::int32_t value = 0; // counts, 0 to 65535, when counts
    // VALUE as a number and the unit written after it: the threshold in the unit of a
    // calibrated channel. counts: VALUE is an integer 0..65535 without unit, as it must
    // be for CHANNEL any and for a channel without calibration.
    double threshold = 0;
    std::string unit;
    bool counts = true;
};

// The program whose command line is read; the options both take mean the same in both.
enum class Program { Viewer, Render };

struct CommandLine {
    std::vector<UserAction> actions;
    std::optional<std::string> pngPath;      // Render: the last --png given
    bool json = false;                       // Render
    bool progress = false;                   // Render: loads over 0.4 s show progress
    bool follow = false;                     // Viewer
    bool sliderCoversAll = false;            // the slider's maximum over every channel
    bool noSettings = false;                 // Viewer: defaults, none saved; Render: keeps none
    std::int32_t stripHeight = 0;            // rows of every strip, 1 to 65535; 0: exact
    bool channelScale = false;               // --strip-scale channel; scan: false
    bool joinSamples = false;                // each column joined to the next sample's row
    std::optional<std::string> overviewPath; // Render: the last --overview given
    std::int32_t overviewWidth = 1024;       // Render: pixels, 1 to kMaxOverviewWidth
    std::int32_t overviewHeight = 0;         // Render: rows, 1 to kMaxOverviewHeight; 0: least
    // Render: the first and last scan the overview shows (inclusive); none: all of them.
    std::optional<std::pair<std::int64_t, std::int64_t>> overviewScans;
    // Render: the first and last sample the overview shows (inclusive), drawn sample by
    // sample; the last of it and overviewScans given counts.
    std::optional<std::pair<std::int64_t, std::int64_t>> overviewSamples;
    std::optional<SpanOption> span;              // Render: the last --span given
    bool stats = false;                          // Render
    std::optional<std::string> exportCsvPath;    // Render: the last --export-csv given
    bool csvIndex = false;                       // Render: the CSV has a column "sample"
    bool csvTime = false;                        // Render: the CSV's first column "time_s"
    bool csvUnits = false;                       // Render: calibrated channels in their unit
    std::optional<FindOption> find;              // Render: the last --find given
    std::optional<std::string> spectrumPath;     // Render: the last --spectrum given
    std::optional<std::string> spectrumCsvPath;  // Render: the last --spectrum-csv given
    std::optional<std::int32_t> spectrumSegment; // Render: the last --spectrum-segment
    std::int32_t spectrumWidth = 800;            // Render: pixels, kMinSpectrumWidth up
    std::int32_t spectrumHeight = 400;           // Render: rows, kMinSpectrumHeight up

    // Render: a spectrum of the span is asked for (with --json: "spectrum").
    bool Spectrum() const { return spectrumPath || spectrumCsvPath || spectrumSegment; }
    bool help = false;
    bool version = false;
    // Viewer: the plain PATHs after the third, as given; no target is left for them.
    std::vector<std::string> unopened;
};

constexpr std::int32_t kMaxOverviewWidth = 16384;
constexpr std::int32_t kMaxOverviewHeight = 16384;
constexpr std::int32_t kMinSpectrumWidth = 200;
constexpr std::int32_t kMinSpectrumHeight = 120;
constexpr std::int32_t kMaxSpectrumPicture = 16384;

// A command line that cannot be acted on; what() says why, in one line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads argv[1..argc-1] as `program` takes them. Throws UsageError for an option the
// program does not take, a missing or empty argument, a --scan value that is not a
// decimal integer, a --strip-height other than 1..65535 or "exact", a --strip-scale
// other than "scan" or "channel", an --overview-width
// outside 1..kMaxOverviewWidth, an --overview-height outside 1..kMaxOverviewHeight, an
// --overview-scans or --overview-samples other than FROM-TO with 0 <= FROM <= TO, a --span not
// FROM-TO with FROM <= TO, a --find not CHANNEL:above|below:VALUE (CHANNEL a<n>, b<n>, m<n> or any;
// VALUE 0..65535, or a decimal number with an optional unit after it when CHANNEL names
// one channel), a --rate not RANGE:HZ (RateProblem), a --calibrate not
// CHANNEL:GAIN:OFFSET[:UNIT] (CHANNEL a<n>, b<n>, m<n>, a, b or m; CalibrationProblem), a
// --spectrum-segment that is not a power of two from 64 to 65536, a --spectrum-width or
// --spectrum-height outside its range, a --raw not CHANNELS[:le|be][:s16|u16][:skip=BYTES]
// (CHANNELS 1..4096) or not followed by a PATH to drop; the message names the option. The
// last --strip-height (and --strip-scale, --overview-width, --overview-height,
// --overview-scans or --overview-samples) given counts, wherever it stands. The first --help (or
// --version) ends the reading: it wins over what follows.
CommandLine ParseCommandLine(Program program, int argc, const char* const* argv);

// The text printed by --help and after a usage error.
const char* Usage(Program program);

// The line printed by --version of both programs: "orvalis <version>\n".
const char* VersionText();

// What the user is told of plain PATHs beyond the third (paths as given), in lines
// without a final break; empty when there are none.
std::string UnopenedText(const std::vector<std::string>& unopened);

// A drop hands over full paths: a relative one is taken from the current folder, so
// that messages name the file as a drop would.
std::string AsDroppedPath(const std::string& path);

// The path of the command line's first drop, as dropped; none without a drop.
std::optional<std::string> FirstDropPath(const CommandLine& line);

} // namespace orvalis
