#pragma once

#include <cstdint>
#include <functional>

namespace orvalis {

// The scan selector's rule, shared by the window's slider and the headless tools.
// Minimum 0, maximum 118 and position 0 at start.
class ScanSelector {
public:
    static constexpr std::int32_t kInitialMax = 118;

    std::int32_t Min() const { return min_; }
    std::int32_t Max() const { return max_; }
    std::int32_t Position() const { return position_; }

    // Ignored when m < Min(). When Position() > m the position becomes m and
    // OnChange runs before this returns.
    void SetMax(std::int32_t m)
    {
        if (m < min_)
            return;
        max_ = m;
        if (position_ > m)
            MovePosition(m);
    }

    // Clamped to [Min(), Max()]; OnChange runs when the position changes.
    void SetPosition(std::int32_t p)
    {
        if (p < min_)
            p = min_;
        if (p > max_)
            p = max_;
        if (p != position_)
            MovePosition(p);
    }

    std::function<void()> OnChange;

private:
    void MovePosition(std::int32_t p)
    {
        position_ = p;
        if (OnChange)
            OnChange();
    }

    std::int32_t min_ = 0;
    std::int32_t max_ = kInitialMax;
    std::int32_t position_ = 0;
};

} // namespace orvalis
