#pragma once

#include "SwarDigits.h"

#include <cstddef>
#include <cstdint>

namespace orvalis {

// Bytes that must be readable, and zero, past the end of a text given to ReadPlainBlocks.
constexpr std::size_t kPlainLinesReach = 72;

// Where the block-wise reader stands in a text: blocks are the 64 bytes at each
// multiple of 64 from the text's start.
struct PlainBlocks {
    std::size_t pos = 0;       // start of the next line
    std::size_t block = 0;     // the next block
    std::uint64_t crCarry = 0; // the byte before block is a CR
    std::uint64_t ends = 0;    // line ends left unread in the block before block
};

// The common case of sample text, a block at a time: converts the lines of the whole
// blocks of text[0..size) from run.block on while each block holds only digits, CR and
// LF and each of its lines is 1 to 8 digits reading as 0..65535, at most room of them,
// into out. A block holding anything else, or whose first line is not such a line, is
// left whole to the general parser, as is the last, partial block; a block with a line
// out of range or more lines than room is left from that line on, in run.ends. Returns
// the lines converted. text[size] must be followed by kPlainLinesReach zero bytes.
std::size_t ReadPlainBlocks(const char* text, std::size_t size, PlainBlocks& run,
                            std::uint16_t* out, std::size_t room) noexcept;

// Lines in text[0..size), given that text[size] is zero: every LF, every CR not
// followed by LF, and an unterminated last line. Returns false, having counted
// nothing, when the text holds a NUL.
bool CountLines(const char* text, std::size_t size, std::size_t& lines) noexcept;

// The forms of ReadPlainBlocks: SSE2, which every x86-64 CPU has; AVX2 with BMI2;
// AVX-512 with byte permutes (VBMI, VBMI2).
enum class PlainLinesForm { Portable, Avx2, Avx512 };

// The fastest form this CPU allows, the one in use unless tests choose another.
PlainLinesForm FastestPlainLinesForm() noexcept;

// Makes ReadPlainBlocks and CountLines use that form, so that tests reach every one;
// false, changing nothing, when this CPU lacks it.
bool UsePlainLinesForm(PlainLinesForm form) noexcept;

} // namespace orvalis
