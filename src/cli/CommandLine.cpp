/*
 * Turns the arguments of the viewer and of the render program into one CommandLine, in a single
 * pass from left to right. Drops, scan moves, rates and calibrations are appended to one list of
 * actions in the order given, while the other options set fields of their own. Three pieces of
 * state live through the pass: how many plain PATHs have been placed, whether "--" has ended the
 * options, and a --raw format waiting for its file. Bad input leaves as a UsageError, so a caller
 * gets either a complete result or none. The remaining functions serve what comes after parsing:
 * the message for files left over and the paths as a drop would give them.
 */
#include "CommandLine.h"

#include "OptionValues.h"

#include "RawSamples.h"
#include "ScanSpan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

namespace orvalis {

namespace {

using namespace options;

// The range numbers run from 0 without a gap because plain PATHs count through the same numbers:
// the first gets 0, the second 1, the third 2.
constexpr struct {
    std::string_view option;
    std::int32_t range;
} kDropTargets[] = {
    {"--range-a", 0},
    {"--range-b", 1},
    {"--mixed", 2},
};

// Taken from the table, so the limit on plain PATHs grows with it. The wording in UnopenedText
// says "three" by itself and would need changing too.
constexpr auto kRangeCount = static_cast<std::int32_t>(std::size(kDropTargets));

std::optional<std::int32_t> DropTarget(std::string_view option)
{
    for (const auto& target : kDropTargets)
        if (target.option == option)
            return target.range;
    return std::nullopt;
}

// Also serves as the test for a known option: whatever is false here is reported as an unknown
// argument, so the viewer rejects --png instead of ignoring it. A new option with a value needs an
// entry here and a branch in ParseCommandLine.
bool TakesValue(Program program, std::string_view arg)
{
    const bool render = program == Program::Render;
    return arg == "--scan" || arg == "--strip-height" || arg == "--strip-scale" ||
           arg == "--rate" || arg == "--calibrate" || arg == "--raw" ||
           (render && (arg == "--png" || arg == "--overview" || arg == "--overview-width" ||
                       arg == "--overview-height" || arg == "--overview-scans" ||
                       arg == "--overview-samples" || arg == "--span" || arg == "--export-csv" ||
                       arg == "--find" || arg == "--spectrum" || arg == "--spectrum-csv" ||
                       arg == "--spectrum-segment" || arg == "--spectrum-width" ||
                       arg == "--spectrum-height")) ||
           DropTarget(arg).has_value();
}

// Plain PATHs fill "Range A", "Range B", "Mixed Range" in turn, as "Open with" passes them.
void AddPlainPath(CommandLine& line, std::int32_t& plainPaths, std::string_view path)
{
    if (path.empty())
        throw UsageError("an empty PATH");
    // A file manager's "Open with" passes every file chosen: the rest are reported.
    if (plainPaths == kRangeCount) {
        line.unopened.emplace_back(path);
        return;
    }
    // Only plain PATHs advance the counter. With "a b --range-a c" the drops go to ranges 0, 1 and
    // 0, in that order.
    line.actions.push_back({UserAction::Kind::Drop, plainPaths++, std::string(path), 0});
}

// A --raw holds for the drop that follows it.
void TakeRaw(CommandLine& line, std::string& raw)
{
    // The exchange empties the waiting format, so one --raw serves one file: in "--raw 2 a.bin
    // b.bin" only a.bin is read as raw samples.
    if (!raw.empty() && !line.actions.empty() &&
        line.actions.back().kind == UserAction::Kind::Drop && line.actions.back().raw.empty())
        line.actions.back().raw = std::exchange(raw, std::string());
}

} // namespace

CommandLine ParseCommandLine(Program program, int argc, const char* const* argv)
{
    const bool viewer = program == Program::Viewer;
    CommandLine line;
    std::int32_t plainPaths = 0;
    bool optionsEnded = false;
    std::string raw; // a --raw waiting for its PATH
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After "--" even a word with a leading dash is a PATH, so "-- -x.log" opens a file of
        // that name. The render program takes no plain PATHs: a bare word there falls through to
        // the unknown argument error.
        if (optionsEnded || (viewer && (arg.empty() || arg.front() != '-'))) {
            const std::size_t before = line.actions.size();
            AddPlainPath(line, plainPaths, arg);
            // A PATH beyond the third adds no action. Without this check the waiting format would
            // go to the drop before it, which belongs to another file.
            if (line.actions.size() > before)
                TakeRaw(line, raw);
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Returns at once, so later arguments are not looked at, but an error in an earlier
            // one has already been thrown.
            line.help = true;
            return line;
        }
        if (arg == "--version") {
            line.version = true;
            return line;
        }
        if (viewer && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!viewer && arg == "--json") {
            line.json = true;
            continue;
        }
        if (!viewer && arg == "--stats") {
            line.stats = true;
            continue;
        }
        if (!viewer && arg == "--csv-index") {
            line.csvIndex = true;
            continue;
        }
        if (!viewer && arg == "--csv-time") {
            line.csvTime = true;
            continue;
        }
        if (!viewer && arg == "--csv-units") {
            line.csvUnits = true;
            continue;
        }
        if (!viewer && arg == "--progress") {
            line.progress = true;
            continue;
        }
        if (arg == "--no-settings") {
            line.noSettings = true;
            continue;
        }
        if (arg == "--slider-covers-all") {
            line.sliderCoversAll = true;
            continue;
        }
        if (arg == "--join-samples") {
            line.joinSamples = true;
            continue;
        }
        if (viewer && arg == "--follow") {
            line.follow = true;
            continue;
        }
        if (!TakesValue(program, arg))
            throw UsageError("unknown argument '" + std::string(arg) + "'");
        // An empty value counts as missing. A value may begin with a dash, since the next word is
        // taken as it is.
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            throw UsageError(std::string(arg) + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--png")
            line.pngPath = value;
        else if (arg == "--overview")
            line.overviewPath = value;
        else if (arg == "--span")
            line.span = ParseSpan(value);
        else if (arg == "--export-csv")
            line.exportCsvPath = value;
        else if (arg == "--find")
            line.find = ParseFind(value);
        else if (arg == "--spectrum")
            line.spectrumPath = value;
        else if (arg == "--spectrum-csv")
            line.spectrumCsvPath = value;
        else if (arg == "--spectrum-segment")
            line.spectrumSegment = ParseSpectrumSegment(value);
        else if (arg == "--spectrum-width")
            line.spectrumWidth = ParseSpectrumSize(arg, value, kMinSpectrumWidth);
        else if (arg == "--spectrum-height")
            line.spectrumHeight = ParseSpectrumSize(arg, value, kMinSpectrumHeight);
        else if (arg == "--overview-width")
            line.overviewWidth = ParseOverviewWidth(value);
        else if (arg == "--overview-height")
            line.overviewHeight = ParseOverviewHeight(value);
        else if (arg == "--overview-scans") {
            // Scans and samples exclude each other: each clears the other, so the one given last
            // holds.
            line.overviewScans = ParseOverviewScans(value);
            line.overviewSamples.reset();
        } else if (arg == "--overview-samples") {
            line.overviewSamples = ParseOverviewSamples(value);
            line.overviewScans.reset();
        } else if (arg == "--strip-height")
            line.stripHeight = ParseStripHeight(value);
        else if (arg == "--strip-scale")
            line.channelScale = ParseChannelScale(value);
        else if (arg == "--rate")
            line.actions.push_back(ParseRateAction(value));
        else if (arg == "--calibrate")
            line.actions.push_back(ParseCalibrate(value));
        else if (arg == "--scan")
            line.actions.push_back({UserAction::Kind::Scan, 0, {}, ParseScan(value)});
        else if (arg == "--raw") {
            // The format is only checked here and kept as text, so a mistake is reported before
            // any file is opened.
            if (!ParseRawFormat(value))
                throw UsageError("--raw needs CHANNELS[:le|be][:s16|u16][:skip=BYTES], CHANNELS "
                                 "1 to 4096, not '" +
                                 value + "'");
            raw = value;
        } else {
            // The dereference relies on the branches above covering every other option that
            // TakesValue accepts; what is left must be a drop target.
            line.actions.push_back({UserAction::Kind::Drop, *DropTarget(arg), value, 0});
            TakeRaw(line, raw);
        }
    }
    // A format applies forwards only: "--range-a x.bin --raw 2" ends here, because no file follows
    // it.
    if (!raw.empty())
        throw UsageError("--raw needs a PATH after it");
    return line;
}

// Each path goes on a line of its own under the heading, with no line break at the end, which is
// left to the caller.
std::string UnopenedText(const std::vector<std::string>& unopened)
{
    if (unopened.empty())
        return {};
    std::string text = "Only three files can be opened at once; not opened:";
    for (const std::string& path : unopened)
        text.append("\n").append(path);
    return text;
}

// Passes over scan moves, rates and calibrations that stand before the first drop.
std::optional<std::string> FirstDropPath(const CommandLine& line)
{
    const auto drop =
        std::find_if(line.actions.begin(), line.actions.end(),
                     [](const UserAction& a) { return a.kind == UserAction::Kind::Drop; });
    if (drop == line.actions.end())
        return std::nullopt;
    return AsDroppedPath(drop->path);
}

// Makes a relative path absolute against the current directory, without requiring that the file
// exists. If that fails, the path comes back unchanged.
std::string AsDroppedPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.string();
}

} // namespace orvalis
