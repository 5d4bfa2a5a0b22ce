#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvalis {

// SIMD within a register (SWAR) on the eight bytes of a 64-bit word, little-endian.

constexpr std::uint64_t kEachByte = 0x0101010101010101ull;

// A byte above 0x80 where a byte of d (each 0..255) is not 0..9: adding 0x76 carries
// into the top bit exactly from 10 up, and d's own top bit catches 0x80 and above.
// The "has a byte greater than n" test of Sean Anderson's Bit Twiddling Hacks.
inline std::uint64_t NonDigitBytes(std::uint64_t d) noexcept
{
    return (((d & (kEachByte * 0x7F)) + kEachByte * 0x76) | d) & (kEachByte * 0x80);
}

// The value of eight decimal digits 0..9, one per byte, the most significant in the
// lowest byte: pairs, then fours, then the whole, each step one multiply that adds a
// neighbour scaled by 10, 100 or 10000 (2561 = 10 * 256 + 1, and so on). The
// eight-digit conversion of the public write-ups on fast integer parsing, as in
// fast_float's parse_eight_digits_unrolled.
inline std::uint64_t EightDigitsValue(std::uint64_t digits) noexcept
{
    std::uint64_t x = (digits * 2561) >> 8;
    x = ((x & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return ((x & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// The value of a line of 1 to 8 decimal digits at line (8 bytes readable), or -1 when
// it is not such a line: the bytes are read as one word, the bytes past the line are
// shifted out (leaving zeros, which read as leading zeros), then the two tricks above.
inline std::int64_t ShortDecimal(const char* line, std::size_t length) noexcept
{
    if constexpr (std::endian::native != std::endian::little)
        return -1;
    if (length - 1 >= 8)
        return -1;
    std::uint64_t word;
    std::memcpy(&word, line, 8);
    const std::uint64_t d = (word ^ (kEachByte * '0')) << (8 * (8 - length));
    if (NonDigitBytes(d) != 0)
        return -1;
    return static_cast<std::int64_t>(EightDigitsValue(d & (kEachByte * 0x0F)));
}

} // namespace orvalis
