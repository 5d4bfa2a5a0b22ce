#pragma once

#include <cstdint>

namespace orvalis {

// A rectangle as (Left, Top, Right, Bottom) with Right and Bottom exclusive, the form
// of a canvas's ClipRect. Empty when Right <= Left or Bottom <= Top.
template <typename T>
struct Rect {
    T Left = 0;
    T Top = 0;
    T Right = 0;
    T Bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Pixels of a widget, a bitmap or the graph area.
using IntRect = Rect<std::int32_t>;

} // namespace orvalis
