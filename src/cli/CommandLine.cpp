#include "CommandLine.h"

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

constexpr struct {
    std::string_view option;
    std::int32_t range;
} kDropTargets[] = {
    {"--range-a", 0},
    {"--range-b", 1},
    {"--mixed", 2},
};

constexpr auto kRangeCount = static_cast<std::int32_t>(std::size(kDropTargets));

std::int32_t ParseScan(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError("--scan needs a decimal integer, not '" + std::string(text) + "'");
    // Anything beyond 32 bits lies beyond the selector's range and clamps the same way.
    value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(value);
}

// A decimal number from 1 to `largest`, without sign; nothing otherwise.
std::optional<std::int32_t> ParseCount(std::string_view text, std::int32_t largest)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > largest)
        return std::nullopt;
    return value;
}

std::int32_t ParseStripHeight(std::string_view text)
{
    if (text == "exact")
        return 0;
    if (const auto rows = ParseCount(text, 65535))
        return *rows;
    throw UsageError("--strip-height needs a number from 1 to 65535 or 'exact', not '" +
                     std::string(text) + "'");
}

bool ParseChannelScale(std::string_view text)
{
    if (text == "scan" || text == "channel")
        return text == "channel";
    throw UsageError("--strip-scale needs 'scan' or 'channel', not '" + std::string(text) + "'");
}

std::int32_t ParseOverviewWidth(std::string_view text)
{
    if (const auto width = ParseCount(text, kMaxOverviewWidth))
        return *width;
    throw UsageError("--overview-width needs a number from 1 to " +
                     std::to_string(kMaxOverviewWidth) + ", not '" + std::string(text) + "'");
}

std::int32_t ParseOverviewHeight(std::string_view text)
{
    if (const auto height = ParseCount(text, kMaxOverviewHeight))
        return *height;
    throw UsageError("--overview-height needs a number from 1 to " +
                     std::to_string(kMaxOverviewHeight) + ", not '" + std::string(text) + "'");
}

std::int32_t ParseSpectrumSegment(std::string_view text)
{
    const auto length = ParseCount(text, 65536);
    if (length && *length >= 64 && (*length & (*length - 1)) == 0)
        return *length;
    throw UsageError("--spectrum-segment needs a power of two from 64 to 65536, not '" +
                     std::string(text) + "'");
}

std::int32_t ParseSpectrumSize(std::string_view option, std::string_view text, std::int32_t least)
{
    const auto size = ParseCount(text, kMaxSpectrumPicture);
    if (size && *size >= least)
        return *size;
    throw UsageError(std::string(option) + " needs a number from " + std::to_string(least) +
                     " to " + std::to_string(kMaxSpectrumPicture) + ", not '" + std::string(text) +
                     "'");
}

// A decimal number without sign; nothing otherwise.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::pair<std::int64_t, std::int64_t> ParseOverviewScans(std::string_view text)
{
    constexpr auto kLargest = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (const auto scans = ParseScanSpan(text); scans && scans->last <= kLargest)
        return {std::int64_t(scans->first), std::int64_t(scans->last)};
    throw UsageError("--overview-scans needs FROM-TO, two scan numbers with FROM <= TO, not '" +
                     std::string(text) + "'");
}

SpanOption ParseSpan(std::string_view text)
{
    if (const auto scans = ParseScanSpan(text))
        return {scans->first, scans->last};
    throw UsageError("--span needs FROM-TO, two scan numbers with FROM <= TO, not '" +
                     std::string(text) + "'");
}

// A decimal number (with an optional sign, a point, an exponent) and how much of text it
// takes; none when text does not begin with one or it is not finite.
std::optional<std::pair<double, std::size_t>> ParseNumberPrefix(std::string_view text)
{
    const std::size_t sign = !text.empty() && text.front() == '+' ? 1 : 0;
    const std::string_view rest = text.substr(sign);
    if (!rest.empty() && rest.front() == '-' && sign == 1)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return std::pair{value, sign + static_cast<std::size_t>(end - rest.data())};
}

// The whole of text as a finite decimal number; nothing otherwise.
std::optional<double> ParseNumber(std::string_view text)
{
    const auto number = ParseNumberPrefix(text);
    if (!number || number->second != text.size())
        return std::nullopt;
    return number->first;
}

// "a", "b" or "m": the range; nothing otherwise.
std::optional<std::int32_t> ParseRange(std::string_view text)
{
    constexpr std::string_view kRanges = "abm";
    if (text.size() != 1 || kRanges.find(text.front()) == kRanges.npos)
        return std::nullopt;
    return static_cast<std::int32_t>(kRanges.find(text.front()));
}

// "a0", "b3", "m1": a range and a channel number; nothing otherwise.
std::optional<std::pair<std::int32_t, std::int32_t>> ParseChannel(std::string_view text)
{
    const auto range = text.empty() ? std::nullopt : ParseRange(text.substr(0, 1));
    const auto number = text.empty() ? std::nullopt : ParseUnsigned(text.substr(1));
    if (!range || !number || *number > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::pair{*range, static_cast<std::int32_t>(*number)};
}

FindOption ParseFind(std::string_view text)
{
    const auto fail = [text] {
        return UsageError("--find needs CHANNEL:above:VALUE or CHANNEL:below:VALUE (CHANNEL "
                          "a0, b3, m1 or any; VALUE 0 to 65535, or in the channel's unit, "
                          "1.25 or 1.25V, when it is calibrated), not '" +
                          std::string(text) + "'");
    };
    const std::size_t colon1 = text.find(':');
    const std::size_t colon2 =
        colon1 == std::string_view::npos ? colon1 : text.find(':', colon1 + 1);
    if (colon2 == std::string_view::npos)
        throw fail();
    const std::string_view channel = text.substr(0, colon1);
    const std::string_view condition = text.substr(colon1 + 1, colon2 - colon1 - 1);
    const std::string_view valueText = text.substr(colon2 + 1);
    FindOption find;
    if (channel != "any") {
        const auto named = ParseChannel(channel);
        if (!named)
            throw fail();
        find.anyChannel = false;
        find.range = named->first;
        find.channel = named->second;
    }
    if (condition != "above" && condition != "below")
        throw fail();
    find.above = condition == "above";
    const auto counts = ParseUnsigned(valueText);
    if (counts && *counts <= 65535) {
        find.value = static_cast<std::int32_t>(*counts);
        find.threshold = static_cast<double>(*counts);
        return find;
    }
    const auto number = ParseNumberPrefix(valueText);
    if (find.anyChannel || !number)
        throw fail();
    std::string_view unit = valueText.substr(number->second);
    while (!unit.empty() && unit.front() == ' ')
        unit.remove_prefix(1);
    find.counts = false;
    find.threshold = number->first;
    find.unit = unit;
    if (CalibrationProblem({1, 0, find.unit}))
        throw fail();
    return find;
}

double ParseRate(std::string_view text)
{
    const std::size_t colon = text.find(':');
    const auto range = ParseRange(text.substr(0, colon));
    const auto hz = colon == text.npos ? std::nullopt : ParseNumber(text.substr(colon + 1));
    if (!range || !hz)
        throw UsageError("--rate needs RANGE:HZ (RANGE a, b or m; HZ a number above 0), not '" +
                         std::string(text) + "'");
    if (const auto problem = RateProblem(*hz))
        throw UsageError("--rate " + std::string(text) + ": " + *problem);
    return *hz;
}

UserAction ParseRateAction(std::string_view text)
{
    UserAction action;
    action.kind = UserAction::Kind::Rate;
    action.rate = ParseRate(text);
    action.range = *ParseRange(text.substr(0, 1));
    return action;
}

UserAction ParseCalibrate(std::string_view text)
{
    const auto fail = [text] {
        return UsageError("--calibrate needs CHANNEL:GAIN:OFFSET[:UNIT] (CHANNEL a0, b3, m1, or "
                          "a, b or m for every channel of the range), not '" +
                          std::string(text) + "'");
    };
    const std::size_t colon1 = text.find(':');
    const std::size_t colon2 = colon1 == text.npos ? colon1 : text.find(':', colon1 + 1);
    if (colon2 == text.npos)
        throw fail();
    const std::size_t colon3 = text.find(':', colon2 + 1);
    const std::string_view target = text.substr(0, colon1);
    const std::string_view gainText = text.substr(colon1 + 1, colon2 - colon1 - 1);
    const std::string_view offsetText =
        text.substr(colon2 + 1, colon3 == text.npos ? text.npos : colon3 - colon2 - 1);
    // The unit is the rest, colons and all.
    const std::string_view unit =
        colon3 == text.npos ? std::string_view() : text.substr(colon3 + 1);
    UserAction action;
    action.kind = UserAction::Kind::Calibrate;
    if (const auto range = ParseRange(target)) {
        action.range = *range;
    } else if (const auto channel = ParseChannel(target)) {
        action.range = channel->first;
        action.channel = static_cast<std::size_t>(channel->second);
    } else {
        throw fail();
    }
    const auto gain = ParseNumber(gainText);
    const auto offset = ParseNumber(offsetText);
    if (!gain || !offset)
        throw fail();
    action.calibration = {*gain, *offset, std::string(unit)};
    if (const auto problem = CalibrationProblem(action.calibration))
        throw UsageError("--calibrate " + std::string(text) + ": " + *problem);
    return action;
}

std::optional<std::int32_t> DropTarget(std::string_view option)
{
    for (const auto& target : kDropTargets)
        if (target.option == option)
            return target.range;
    return std::nullopt;
}

bool TakesValue(Program program, std::string_view arg)
{
    const bool render = program == Program::Render;
    return arg == "--scan" || arg == "--strip-height" || arg == "--strip-scale" ||
           arg == "--rate" || arg == "--calibrate" || arg == "--raw" ||
           (render && (arg == "--png" || arg == "--overview" || arg == "--overview-width" ||
                       arg == "--overview-height" || arg == "--overview-scans" || arg == "--span" ||
                       arg == "--export-csv" || arg == "--find" || arg == "--spectrum" ||
                       arg == "--spectrum-csv" || arg == "--spectrum-segment" ||
                       arg == "--spectrum-width" || arg == "--spectrum-height")) ||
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
    line.actions.push_back({UserAction::Kind::Drop, plainPaths++, std::string(path), 0});
}

// A --raw holds for the drop that follows it.
void TakeRaw(CommandLine& line, std::string& raw)
{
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
        if (optionsEnded || (viewer && (arg.empty() || arg.front() != '-'))) {
            const std::size_t before = line.actions.size();
            AddPlainPath(line, plainPaths, arg);
            if (line.actions.size() > before)
                TakeRaw(line, raw);
            continue;
        }
        if (arg == "--help" || arg == "-h") {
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
        else if (arg == "--overview-scans")
            line.overviewScans = ParseOverviewScans(value);
        else if (arg == "--strip-height")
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
            if (!ParseRawFormat(value))
                throw UsageError("--raw needs CHANNELS[:le|be][:s16|u16][:skip=BYTES], CHANNELS "
                                 "1 to 4096, not '" +
                                 value + "'");
            raw = value;
        } else {
            line.actions.push_back({UserAction::Kind::Drop, *DropTarget(arg), value, 0});
            TakeRaw(line, raw);
        }
    }
    if (!raw.empty())
        throw UsageError("--raw needs a PATH after it");
    return line;
}

const char* Usage(Program program)
{
    if (program == Program::Viewer)
        return "Usage: orvalis [--range-a PATH] [--range-b PATH] [--mixed PATH] [--scan N] "
               "[--follow] [--slider-covers-all] [--rate RANGE:HZ] "
               "[--calibrate CHANNEL:GAIN:OFFSET[:UNIT]] [--raw FORMAT] [--no-settings] "
               "[PATH...]\n"
               "Opens the Orvalis window and acts on it as a user would, in the order given,\n"
               "once the window is shown.\n"
               "\n"
               "  --range-a PATH  drop PATH onto \"Range A\" (may repeat)\n"
               "  --range-b PATH  drop PATH onto \"Range B\" (may repeat)\n"
               "  --mixed PATH    drop PATH onto \"Mixed Range\" (may repeat)\n"
               "  --raw CHANNELS[:le|be][:s16|u16][:skip=BYTES]\n"
               "                  read the PATH that follows as raw 16-bit samples, frames of\n"
               "                  CHANNELS (1 to 4096; little-endian, signed, no skip unless\n"
               "                  given); F5 and --follow read it so again\n"
               "  --scan N        move the scan selector to N (clamped to its minimum and "
               "maximum)\n"
               "  --follow        reload a range by itself when its channel files change\n"
               "  --slider-covers-all\n"
               "                  the scan selector's maximum is the largest over every loaded\n"
               "                  channel, not the last one loaded's\n"
               "  --rate RANGE:HZ the sample rate of what RANGE (a, b or m) holds: times in\n"
               "                  seconds (a finite number of Hz above 0)\n"
               "  --calibrate CHANNEL:GAIN:OFFSET[:UNIT]\n"
               "                  values of CHANNEL (a0, b3, m1; a, b or m: every channel of\n"
               "                  the range) as raw x GAIN + OFFSET in UNIT (up to 16 characters)\n"
               "  --strip-height N|exact\n"
               "                  draw every strip N pixels tall (1 to 65535), or each as tall\n"
               "                  as its channel's span (exact, the default)\n"
               "  --strip-scale scan|channel\n"
               "                  draw each scan from its own smallest and largest sample\n"
               "                  (scan, the default) or every scan on its channel's scale,\n"
               "                  the channel's lowest value on the bottom row (channel)\n"
               "  --join-samples  join each sample to the next one's row by a vertical line\n"
               "  --no-settings   start with the default settings and save none (the file\n"
               "                  dialogs' folders, recent series, window places, play rate)\n"
               "  PATH            dropped onto \"Range A\", \"Range B\" and \"Mixed Range\"\n"
               "                  in turn; PATHs after the third are not opened\n"
               "  -h, --help      print this text and exit\n"
               "  --version       print the version and exit\n"
               "\n"
               "Load errors, a PATH that is not an existing file and PATHs not opened are\n"
               "shown in the error box (the last two also on standard error).\n"
               "Exit status: 0 when the window is closed, 2 usage error.\n";
    return "Usage: orvalis-render [OPTION]...\n"
           "Loads channel series as drops onto the Orvalis window would, and renders the graph\n"
           "area without a display. Actions run in the order given.\n"
           "\n"
           "  --range-a PATH  drop PATH onto \"Range A\" (may repeat)\n"
           "  --range-b PATH  drop PATH onto \"Range B\" (may repeat)\n"
           "  --mixed PATH    drop PATH onto \"Mixed Range\" (may repeat)\n"
           "  --raw CHANNELS[:le|be][:s16|u16][:skip=BYTES]\n"
           "                  read the PATH that follows as raw 16-bit samples, frames of\n"
           "                  CHANNELS (1 to 4096; little-endian, signed, no skip unless\n"
           "                  given)\n"
           "  --scan N        move the scan selector to N (clamped to its minimum and maximum)\n"
           "  --slider-covers-all\n"
           "                  the scan selector's maximum is the largest over every loaded\n"
           "                  channel, not the last one loaded's\n"
           "  --rate RANGE:HZ the sample rate of what RANGE (a, b or m) holds: times in\n"
           "                  seconds (a finite number of Hz above 0)\n"
           "  --calibrate CHANNEL:GAIN:OFFSET[:UNIT]\n"
           "                  values of CHANNEL (a0, b3, m1; a, b or m: every channel of\n"
           "                  the range) as raw x GAIN + OFFSET in UNIT (up to 16 characters)\n"
           "  --strip-height N|exact\n"
           "                  draw every strip N pixels tall (1 to 65535), or each as tall\n"
           "                  as its channel's span (exact, the default)\n"
           "  --strip-scale scan|channel\n"
           "                  draw each scan from its own smallest and largest sample\n"
           "                  (scan, the default) or every scan on its channel's scale,\n"
           "                  the channel's lowest value on the bottom row (channel)\n"
           "  --join-samples  join each sample to the next one's row by a vertical line\n"
           "  --png FILE      save the whole graph area (800 pixels wide) as a PNG image\n"
           "  --overview FILE save the overview of all channels' scans as a PNG image\n"
           "  --overview-width W\n"
           "                  the overview's width in pixels (1 to 16384, default 1024)\n"
           "  --overview-height H\n"
           "                  the overview's height in pixels (1 to 16384; default and least:\n"
           "                  bands of 16 rows with their names and scan axis)\n"
           "  --overview-scans FROM-TO\n"
           "                  draw scans FROM to TO (inclusive) instead of all of them\n"
           "  --span FROM-TO  the scans --stats, --export-csv and the spectrum measure (default:\n"
           "                  all)\n"
           "  --stats         print each channel's statistics of the span after the header\n"
           "                  text (with --json: as \"statistics\")\n"
           "  --export-csv FILE\n"
           "                  save the span's samples as CSV, one column per channel\n"
           "  --csv-index     the CSV's first column \"sample\": each row's sample index\n"
           "  --csv-time      a first column \"time_s\": each row's sample index over the rate\n"
           "                  (one column per range, \"A:time_s\" ..., when their rates differ)\n"
           "  --csv-units     calibrated channels' values in their unit\n"
           "  --spectrum FILE save the span's power spectral density (Welch, Hann) of every\n"
           "                  channel as a PNG image, in dB against frequency\n"
           "  --spectrum-width W, --spectrum-height H\n"
           "                  the spectrum's size in pixels (default 800 x 400; 200 x 120 to\n"
           "                  16384 x 16384)\n"
           "  --spectrum-segment N\n"
           "                  samples a segment, a power of two from 64 to 65536 (default\n"
           "                  4096, or less when the shortest channel holds fewer)\n"
           "  --spectrum-csv FILE\n"
           "                  save the spectrum as CSV: the frequency, then one column per\n"
           "                  channel (with --json, any of these: \"spectrum\")\n"
           "  --find CHANNEL:above|below:VALUE\n"
           "                  move the scan to the next one after --scan where a sample of\n"
           "                  CHANNEL (a0, b3, m1 or any) is above or below VALUE\n"
           "                  (with --json: \"found\"); for a calibrated channel VALUE is in\n"
           "                  its unit (1.25 or 1.25V), and the raw threshold is\n"
           "                  (VALUE - OFFSET) / GAIN rounded down for above and up for below\n"
           "                  (the other way with a negative GAIN), so that exactly the\n"
           "                  samples whose value is above (below) VALUE are found; with\n"
           "                  any, VALUE is in counts\n"
           "  --no-settings   accepted as the viewer takes it; orvalis-render keeps no settings\n"
           "  --json          print the state as one JSON document instead of the header text\n"
           "  --progress      show the progress of loads (and of a spectrum) that take over 0.4 s\n"
           "                  on standard error\n"
           "  -h, --help      print this text\n"
           "  --version       print the version\n"
           "\n"
           "A PATH that is not an existing file fails its action with \"Cannot open file PATH\".\n"
           "Each failed action prints \"orvalis-render: FILE:LINE: MESSAGE\" on standard error\n"
           "(without LINE or FILE where the error has none); the others go on.\n"
           "--rate and --calibrate apply to what the range holds then, and stay with its\n"
           "series (a reload keeps them, another series starts without them).\n"
           "Exit status: 0 no error, 1 an action failed, 2 usage error.\n";
}

const char* VersionText()
{
    return "orvalis " ORVALIS_VERSION "\n";
}

std::string UnopenedText(const std::vector<std::string>& unopened)
{
    if (unopened.empty())
        return {};
    std::string text = "Only three files can be opened at once; not opened:";
    for (const std::string& path : unopened)
        text.append("\n").append(path);
    return text;
}

std::optional<std::string> FirstDropPath(const CommandLine& line)
{
    const auto drop =
        std::find_if(line.actions.begin(), line.actions.end(),
                     [](const UserAction& a) { return a.kind == UserAction::Kind::Drop; });
    if (drop == line.actions.end())
        return std::nullopt;
    return AsDroppedPath(drop->path);
}

std::string AsDroppedPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.string();
}

} // namespace orvalis
