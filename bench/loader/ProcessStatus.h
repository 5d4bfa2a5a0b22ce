#pragma once

#include <fstream>
#include <string>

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
