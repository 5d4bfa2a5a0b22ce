#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalis {

// One user action, performed in command-line order.
struct RenderAction {
    enum class Kind { Drop, Scan };
    Kind kind = Kind::Drop;
    std::int32_t range = 0;     // Drop: 0 "Range A", 1 "Range B", 2 "Mixed Range"
    std::string path;           // Drop: the dropped path, bytes as given
    std::int32_t position = 0;  // Scan: the requested selector position, not yet clamped
};

struct RenderOptions {
    std::vector<RenderAction> actions;
    std::optional<std::string> pngPath;  // the last --png given
    bool json = false;
    bool help = false;
};

// A command line that cannot be acted on; what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads argv[1..argc-1]. Throws UsageError for an unknown option, a missing or empty
// argument, or a --scan value that is not a decimal integer. --help wins over the rest.
RenderOptions ParseRenderOptions(int argc, const char* const* argv);

// The text printed by --help and after a usage error.
const char* RenderUsage();

} // namespace orvalis
