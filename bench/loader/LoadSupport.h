#pragma once

#include "ChannelLoader.h"

#include <cstdint>
#include <fstream>
#include <string>

// What the load benchmarks share: a host that shows nothing, and the process' memory.
namespace orvalis::bench {

class NullHost : public LoaderHost {
public:
    void SetScanMax(std::int32_t) override {}
    void RequestRepaint() override {}
    void SetGraphHeight(std::int32_t) override {}
};

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), 0 where there is none.
inline double StatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) * 1024.0;
    return 0.0;
}

} // namespace orvalis::bench
