#pragma once

#include <cstdint>

namespace orvalis::isa {

// One bit per byte of a 64-byte block.
struct ByteClasses {
    std::uint64_t digit = 0;
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
};

} // namespace orvalis::isa
