/*
 * Decides whether a line of text is an integer and works out its value in one pass, without
 * copying the text. Feed drives a state machine that keeps its state, sign and magnitude between
 * calls, so a number may be split at any character; Finish then judges the state the text ended
 * in. The whole-text functions run the same scanner over a single piece.
 */
#include "IntegerSyntax.h"

#include "Errors.h"

#include <cstring>

namespace orvalis {

namespace {

// The length of the run of c that s starts with, eight bytes a step.
std::size_t RunLength(std::string_view s, char c) noexcept
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    // Copies c into all eight bytes, a space giving 0x2020202020202020, so the comparison holds in
    // either byte order.
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word != pattern)
            break;
    }
    // Counts the matching bytes of the word that differed, or the last few that do not fill one.
    while (i < s.size() && s[i] == c)
        ++i;
    return i;
}

int DecimalDigit(char c) noexcept
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

int HexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void IntegerScanner::Feed(std::string_view piece) noexcept
{
    std::size_t i = 0;
    while (i < piece.size() && state_ != State::Bad) {
        const char c = piece[i];
        switch (state_) {
        case State::Spaces:
            if (c == ' ') {
                i += RunLength(piece.substr(i), ' ');
                continue;
            }
            if (c == '$' || c == 'x' || c == 'X')
                state_ = State::HexFirst;
            else if (c == '0')
                state_ = State::LeadingZero;
            else if (c == '+' || c == '-') {
                negative_ = c == '-';
                state_ = State::Sign;
            } else if (DecimalDigit(c) > 0) {
                value_ = static_cast<std::uint64_t>(DecimalDigit(c));
                state_ = State::Decimal;
            } else
                state_ = State::Bad;
            ++i;
            break;
        case State::LeadingZero:
            // "0x" starts a hexadecimal number; "0" then digits is decimal.
            if (c == 'x' || c == 'X') {
                state_ = State::HexFirst;
                ++i;
            } else {
                // The character is not consumed: Decimal judges it next, so "05" gives 5 and "0 "
                // is refused.
                state_ = State::Decimal;
            }
            break;
        // This state and HexFirst only check that a digit follows, and leave it for the next turn
        // to read.
        case State::Sign: state_ = DecimalDigit(c) >= 0 ? State::Decimal : State::Bad; break;
        case State::HexFirst: state_ = HexDigit(c) >= 0 ? State::Hex : State::Bad; break;
        case State::Decimal: {
            if (value_ == 0 && c == '0') {
                i += RunLength(piece.substr(i), '0');
                continue;
            }
            const int d = DecimalDigit(c);
            // value_ is at most 0x80000000 here, so ten times it fits 64 bits; a d of -1 wraps,
            // but the test below refuses it. "-2147483648" passes, "2147483648" does not.
            value_ = value_ * 10 + static_cast<std::uint64_t>(d);
            if (d < 0 || value_ > (negative_ ? 0x80000000u : 0x7FFFFFFFu))
                state_ = State::Bad;
            ++i;
            break;
        }
        case State::Hex: {
            if (value_ == 0 && c == '0') {
                i += RunLength(piece.substr(i), '0');
                continue;
            }
            const int d = HexDigit(c);
            value_ = value_ * 16 + static_cast<std::uint64_t>(d);
            if (d < 0 || value_ > 0xFFFFFFFFu)
                state_ = State::Bad;
            ++i;
            break;
        }
        case State::Bad: break;
        }
    }
}

// Text that is empty, all spaces, or a sign or hexadecimal prefix without digits ends in a state
// refused here.
bool IntegerScanner::Finish(std::int32_t& value) const noexcept
{
    switch (state_) {
    case State::LeadingZero: value = 0; return true;
    case State::Decimal:
        // Negated in 64 bits, since 2147483648 has no positive 32-bit form.
        value = negative_ ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value_))
                          : static_cast<std::int32_t>(value_);
        return true;
    case State::Hex:
        // "$FFFFFFFF" becomes -1.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value_));
        return true;
    default: return false;
    }
}

bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept
{
    IntegerScanner scanner;
    scanner.Feed(text);
    return scanner.Finish(value);
}

std::int32_t StrToInt(std::string_view text)
{
    std::int32_t value;
    if (!TryStrToInt(text, value))
        throw EConvertError(text);
    return value;
}

} // namespace orvalis
