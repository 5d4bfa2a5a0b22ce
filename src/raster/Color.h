#pragma once

#include <cstdint>

namespace orvalis {

// A colour as $00BBGGRR (red in the low byte). Pixel words are the other way round.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clGray = 0x808080;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clFuchsia = 0xFF00FF;

} // namespace orvalis
