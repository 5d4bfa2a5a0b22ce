#pragma once

#include "ChannelLoader.h"
#include "Errors.h"
#include "RecordingHost.h"
#include "TempDir.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvalis::test {

// Every way a load can end early, at the places that matter for what is kept beside the
// records: a channel of 2,560 lines (values 30,000..30,099) whose line `bad` is replaced.
struct FailedLoad {
    const char* name;
    std::optional<std::size_t> bad; // 0-based; none: the whole file, cancelled mid-way
    const char* line;               // what stands there
    const char* message;
    std::size_t lines = 2560; // 0: an empty file
};

inline void PrintTo(const FailedLoad& c, std::ostream* os)
{
    *os << c.name;
}

inline const FailedLoad kFailedLoads[] = {
    {"FirstLine", 0, "abc", "'abc' is not a valid integer value"},
    {"MidScan", 1000, "abc", "'abc' is not a valid integer value"},
    {"LastOfAScan", 767, "65536", "Range check error"},
    {"FirstOfAScan", 768, "-1", "Range check error"},
    {"LastLine", 2559, "7 ", "'7 ' is not a valid integer value"},
    {"EmptyFile", std::nullopt, "", "Range check error", 0},
    {"Cancelled", std::nullopt, "", "Loading cancelled", 200 * 256 + 17},
};

inline int FailedLoadValue(std::size_t j)
{
    return 30000 + static_cast<int>(j * 37 % 100);
}

// A store whose range B holds a complete channel of 2,560 samples and range A the
// channel that failed; `read` is what its file gave (the values before the failing line).
struct FailedStore {
    ChannelStore store;
    std::vector<std::uint16_t> read;
    std::vector<std::uint16_t> good;
    std::string error;
};

// Chunks of 64 bytes and segments of 4 KiB: every form of the reader reaches the failure.
inline FailedStore LoadFailed(const TempDir& dir, const FailedLoad& c)
{
    FailedStore out;
    std::string text;
    for (std::size_t j = 0; j < c.lines; ++j) {
        text += c.bad && j == *c.bad ? std::string(c.line) : std::to_string(FailedLoadValue(j));
        text += '\n';
    }
    const std::string path = dir.Write("f0.txt", text);
    std::vector<int> good;
    for (std::size_t j = 0; j < 2560; ++j)
        good.push_back(1000 + static_cast<int>(j % 700));
    out.good.assign(good.begin(), good.end());
    RecordingHost host;
    ChannelLoader(64, 16, 4096).Load(out.store, host, 1, {dir.WriteSamples("g0.txt", good)});

    struct CancellingHost : RecordingHost {
        bool cancel = false;
        bool LoadPulse(const LoadProgress& p) override
        {
            return cancel && p.doneBytes * 3 > p.seriesBytes * 2;
        }
    } failing;
    failing.cancel = !c.bad && c.lines > 0;
    std::int64_t line = 0;
    try {
        ChannelLoader(64, 16, 4096).Load(out.store, failing, 0, {path});
    } catch (const Exception& e) {
        out.error = e.what();
        line = e.LineNumber();
    }
    // The error's line is the first line not read.
    const std::size_t read = line > 0 ? static_cast<std::size_t>(line - 1) : 0;
    for (std::size_t j = 0; j < read; ++j)
        out.read.push_back(static_cast<std::uint16_t>(FailedLoadValue(j)));
    return out;
}

} // namespace orvalis::test
