/*
 * Turns the argument vector into a RenderOptions in one left-to-right pass. Switches set flags,
 * while drops and scans are appended to one shared action list, so their relative order on the
 * command line is kept. Nothing is loaded or drawn here: paths are stored unopened, and an
 * argument that cannot be used ends the pass with a UsageError instead of a partial result.
 */
#include "RenderOptions.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace orvalis {

namespace {

// Serves twice: to recognise an option that takes a value, and to find the range number its drop
// carries.
constexpr struct {
    std::string_view option;
    std::int32_t range;
} kDropTargets[] = {
    {"--range-a", 0},
    {"--range-b", 1},
    {"--mixed", 2},
};

std::int32_t ParseScan(std::string_view text)
{
    // from_chars accepts a leading minus but no plus, so the plus is removed first: +12 is read as
    // 12.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing characters, so 12x fails although 12 was read from it. A
    // number too large for 64 bits sets error and fails too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError("--scan needs a decimal integer, not '" + std::string(text) + "'");
    // Anything beyond 32 bits lies beyond the selector's range and clamps the same way.
    value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    // For example, 3000000000 has become 2147483647 here, so the cast loses nothing.
    return static_cast<std::int32_t>(value);
}

} // namespace

RenderOptions ParseRenderOptions(int argc, const char* const* argv)
{
    RenderOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            // Arguments after the help option are not examined.
            return options;
        }
        if (arg == "--json") {
            options.json = true;
            continue;
        }
        const bool takesValue = arg == "--scan" || arg == "--png"
            || std::any_of(std::begin(kDropTargets), std::end(kDropTargets),
                           [&](const auto& t) { return t.option == arg; });
        if (!takesValue)
            throw UsageError("unknown argument '" + std::string(arg) + "'");
        // The bounds test must come first, since the second test reads the next argument.
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            throw UsageError(std::string(arg) + " needs a value");
        // Advancing i keeps the loop from reading the value as an option; arg still views the
        // option's own text in argv.
        const std::string value = argv[++i];
        if (arg == "--png") {
            options.pngPath = value;
        } else if (arg == "--scan") {
            options.actions.push_back({RenderAction::Kind::Scan, 0, {}, ParseScan(value)});
        } else {
            for (const auto& target : kDropTargets)
                if (target.option == arg)
                    options.actions.push_back({RenderAction::Kind::Drop, target.range, value, 0});
        }
    }
    return options;
}

const char* RenderUsage()
{
    return "Usage: orvalis-render [OPTION]...\n"
           "Loads channel series as drops onto the Orvalis window would, and renders the graph\n"
           "area without a display. Actions run in the order given.\n"
           "\n"
           "  --range-a PATH  drop PATH onto \"Range A\" (may repeat)\n"
           "  --range-b PATH  drop PATH onto \"Range B\" (may repeat)\n"
           "  --mixed PATH    drop PATH onto \"Mixed Range\" (may repeat)\n"
           "  --scan N        move the scan selector to N (clamped to its minimum and maximum)\n"
           "  --png FILE      save the whole graph area (800 pixels wide) as a PNG image\n"
           "  --json          print the state as one JSON document instead of the header text\n"
           "  -h, --help      print this text\n"
           "\n"
           "Each failed action prints its error message on standard error; the others go on.\n"
           "Exit status: 0 no error, 1 an action failed, 2 usage error.\n";
}

} // namespace orvalis
