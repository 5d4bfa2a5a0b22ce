#pragma once

#include <cstdint>
#include <string_view>

namespace orvalis {

// Sample line syntax: leading spaces, then "+"/"-" and decimal digits fitting signed
// 32 bits, or hexadecimal after "$", "x", "X", "0x", "0X" (no sign) fitting 32 bits,
// 80000000 and above read as negative. Nothing else on the line.
// Returns false, leaving value alone, when the text is not such an integer.
bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept;

// As TryStrToInt; throws EConvertError with the text when it is not an integer.
std::int32_t StrToInt(std::string_view text);

// The same syntax for a line given in pieces, in order, so that a line of any length
// is judged in one pass without being held: runs of spaces and leading zeros are
// skipped eight bytes a step, and a line with more digits than fit is refused at once.
class IntegerScanner {
public:
    void Feed(std::string_view piece) noexcept;
    // The line ends here: its value, or false when it is not an integer.
    bool Finish(std::int32_t& value) const noexcept;

private:
    enum class State { Spaces, LeadingZero, Sign, HexFirst, Hex, Decimal, Bad };
    State state_ = State::Spaces;
    bool negative_ = false;
    std::uint64_t value_ = 0;
};

} // namespace orvalis
