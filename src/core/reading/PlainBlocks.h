#pragma once

// The block reader and the line counter, written once over the primitives of an
// instruction set (isa/Sse2.h, isa/Avx2.h, isa/Avx512.h). Included only by
// PlainLines.cpp, whose entry points compile each instance for its machine.
#include "PlainLines.h"
#include "isa/ByteClasses.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace orvalis {

// Clears the lowest count bits that are set.
inline std::uint64_t DropLowest(std::uint64_t bits, unsigned count) noexcept
{
    for (; count > 0; --count)
        bits &= bits - 1;
    return bits;
}

// Inlined into each variant below, so that it is compiled for that variant's machine.
// Blocks start at fixed offsets, so a block's byte classes never wait for the lines
// of the block before; only the line that crosses into the block is read on its own.
template <class Isa>
[[gnu::always_inline]] inline std::size_t ConvertPlainBlocks(const char* text, std::size_t size,
                                                             PlainBlocks& run, std::uint16_t* out,
                                                             std::size_t room) noexcept
{
    std::size_t pos = run.pos;
    std::size_t block = run.block;
    std::uint64_t crCarry = run.crCarry;
    std::size_t n = 0;
    run.ends = 0;
    while (block + 64 <= size && n < room) {
        const char* const bytes = text + block;
        const isa::ByteClasses c = Isa::Classify(bytes);
        if (~(c.digit | c.cr | c.lf) != 0)
            break;
        // A CR LF may straddle the block's end; the byte past it is text or zero padding.
        const std::uint64_t crLf = c.cr & ((c.lf >> 1) | (std::uint64_t{bytes[64] == '\n'} << 63));
        std::uint64_t ends = c.cr | (c.lf & ~((c.cr << 1) | crCarry));
        if (ends == 0) {
            crCarry = c.cr >> 63;
            block += 64;
            continue;
        }
        const auto firstEnd = static_cast<unsigned>(std::countr_zero(ends));
        const std::int64_t first = ShortDecimal(text + pos, block + firstEnd - pos);
        if (static_cast<std::uint64_t>(first) > 65535)
            break;
        // Starts of the lines after the first; an empty line starts at its end.
        std::uint64_t starts = ((ends & ~crLf) << 1) | ((ends & crLf) << 2);
        std::uint64_t longRuns = c.digit & (c.digit << 1);
        longRuns &= longRuns << 2;
        longRuns &= longRuns << 4;
        longRuns &= c.digit << 8;
        const std::uint64_t afterFirst = ~((std::uint64_t{2} << firstEnd) - 1);
        if (((starts & ends) | (longRuns & afterFirst)) != 0)
            break;

        const auto count = static_cast<unsigned>(std::popcount(ends));
        const unsigned limit = room - n < count ? static_cast<unsigned>(room - n) : count;
        out[n] = static_cast<std::uint16_t>(first);
        const unsigned take = Isa::ConvertRest(bytes, ends & (ends - 1), starts, limit, out + n);
        n += take;
        const std::uint64_t left = take == count ? 0 : DropLowest(ends, take);
        const std::uint64_t taken = ends & ~left;
        const auto last = static_cast<unsigned>(63 - std::countl_zero(taken));
        pos = block + last + 1 + ((crLf >> last) & 1);
        crCarry = c.cr >> 63;
        block += 64;
        if (left != 0) {
            run.ends = left;
            break;
        }
    }
    run.pos = pos;
    run.block = block;
    run.crCarry = crCarry;
    return n;
}

// The rest of a count, a byte at a time from i, with breaks found before i; lines
// also takes an unterminated last line. False when a NUL lies in text[i..size).
inline bool CountLinesFrom(const char* text, std::size_t i, std::size_t size, std::size_t breaks,
                           std::size_t& lines) noexcept
{
    for (; i < size; ++i) {
        if (text[i] == 0)
            return false;
        breaks += text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n');
    }
    const char last = text[size - 1];
    lines = breaks + (last != '\n' && last != '\r');
    return true;
}

// CountLines: whole steps of Isa::kWidth bytes by the instruction set's counter, in
// runs of at most 255 steps, then the tail a byte at a time.
template <class Isa>
[[gnu::always_inline]] inline bool CountLinesWith(const char* text, std::size_t size,
                                                  std::size_t& lines) noexcept
{
    lines = 0;
    if (size == 0)
        return true;
    std::size_t breaks = 0;
    std::size_t i = 0;
    while (size - i >= Isa::kWidth) {
        const std::size_t steps = std::min<std::size_t>((size - i) / Isa::kWidth, 255);
        if (!Isa::CountBreaks(text + i, steps, breaks))
            return false;
        i += steps * Isa::kWidth;
    }
    return CountLinesFrom(text, i, size, breaks, lines);
}

} // namespace orvalis
