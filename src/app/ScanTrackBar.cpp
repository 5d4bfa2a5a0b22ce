#include "ScanTrackBar.h"

#include <QSignalBlocker>

namespace orvalis {

namespace {
constexpr int kPageSize = 2;
} // namespace

ScanTrackBar::ScanTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    setSingleStep(1);
    setPageStep(kPageSize);
    setTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    ShowModel();

    model_.OnChange = [this] {
        ShowModel();
        if (OnChange)
            OnChange();
    };
    // Keys, wheel and dragging all arrive here; the model clamps as the slider does.
    connect(this, &QSlider::valueChanged, this, [this](int value) { model_.SetPosition(value); });
}

void ScanTrackBar::SetMax(std::int32_t m)
{
    // The model decides (QSlider::setMaximum below the minimum would lower the minimum);
    // it shows itself before a change event, and here when the position stayed.
    model_.SetMax(m);
    ShowModel();
}

void ScanTrackBar::SetPosition(std::int32_t p)
{
    model_.SetPosition(p);
}

void ScanTrackBar::ShowModel()
{
    const QSignalBlocker quiet(this);
    setRange(model_.Min(), model_.Max());
    setValue(model_.Position());
}

} // namespace orvalis
