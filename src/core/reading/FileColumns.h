#pragma once

#include "ScanList.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace orvalis {

// The channels of one file that holds several (a sound file, a table), each read whole,
// in the file's order. A reading that ended early keeps what it read and the error that
// ended it, which is raised once that is in the store.
struct FileColumns {
    std::vector<std::string> names;
    std::vector<BigVector<std::uint16_t>> columns;
    double sampleRate = 0; // samples per second; 0: the file does not say
    std::exception_ptr fault;
};

// Called between blocks with the share of the file read (0 to 1); true cancels the
// reading with ELoadCancelled, before anything reaches the store.
using ReadPulse = std::function<bool(double share)>;

} // namespace orvalis
