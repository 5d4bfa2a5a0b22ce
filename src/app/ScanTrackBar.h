#pragma once

#include "ScanSelector.h"

#include <QSlider>

#include <cstdint>
#include <functional>
#include <utility>

namespace orvalis {

// The scan selector: a horizontal slider that follows the trackbar rule of
// ScanSelector (minimum 0, maximum 118 and position 0 at start, a maximum below the
// minimum ignored). The slider always shows the model's range and position, and a
// focus mark while it has the focus.
class ScanTrackBar : public QSlider {
    Q_OBJECT

public:
    explicit ScanTrackBar(QWidget* parent = nullptr);

    std::int32_t Min() const { return model_.Min(); }
    std::int32_t Max() const { return model_.Max(); }
    std::int32_t Position() const { return model_.Position(); }

    // Ignored when m < Min(). When Position() > m the position becomes m and
    // OnChange runs before this returns.
    void SetMax(std::int32_t m);
    // Clamped to [Min(), Max()]; OnChange runs when the position changes.
    void SetPosition(std::int32_t p);

signals:
    // Once per change of Position(), by the user or by the program.
    void Changed();

public:
protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void ShowModel();
    // The tick interval painted: tickInterval(), or a multiple of it on the same pixels.
    int DrawnTickInterval() const;

    ScanSelector model_;
    mutable std::pair<int, int> drawnFor_{-1, -1}; // range and pixels of drawnInterval_
    mutable int drawnInterval_ = 1;
};

} // namespace orvalis
