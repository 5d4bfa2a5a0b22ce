#pragma once

#include <cstddef>
#include <cstdint>

namespace orvalis {

// Bytes that must be readable at a line start given to ReadPlainLines.
constexpr std::size_t kPlainLinesReach = 72;

// The common case of sample text, several lines per step: converts the leading lines
// of the 64 bytes at line (a line start) that hold 1 to 8 decimal digits each, end in
// CR LF, LF or CR within those bytes and read as 0..65535, at most room of them, into
// out. Stops before any other line, leaving it to the general parser. Returns the
// lines converted and in bytes the text they span, breaks included.
std::size_t ReadPlainLines(const char* line, std::uint16_t* out, std::size_t room,
                           std::size_t& bytes) noexcept;

// Makes ReadPlainLines use the form every x86-64 CPU has (portable = true) or the
// fastest one this CPU allows (false, the default), so that tests reach both.
void UsePortablePlainLines(bool portable) noexcept;

} // namespace orvalis
