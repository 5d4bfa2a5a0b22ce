#include "ScanTrackBar.h"

#include "FocusMark.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>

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
        emit Changed();
    };
    // Keys, wheel and dragging all arrive here; the model clamps as the slider does.
    connect(this, &QSlider::valueChanged, this, [this](int value) { model_.SetPosition(value); });
}

// A tick per scan, as designed. Where ticks stand closer than a pixel the style draws
// every pixel of the tick row many times over (7 ms a paint at 86,000 scans, 56 ms at
// 690,000, at every step of the slider): a tick at every k-th scan, k dividing the
// maximum and ticks still at most a pixel apart, gives the same pixels.
int ScanTrackBar::DrawnTickInterval() const
{
    const int span = width() - style()->pixelMetric(QStyle::PM_SliderLength, nullptr, this);
    const int range = maximum() - minimum();
    if (minimum() != 0 || span <= 0 || range <= 2 * span)
        return tickInterval();
    if (drawnFor_ != std::pair{range, span}) {
        drawnFor_ = {range, span};
        drawnInterval_ = 1;
        const int most = range / span;
        for (int d = 1; d <= range / d; ++d) {
            if (range % d != 0)
                continue;
            if (d <= most)
                drawnInterval_ = std::max(drawnInterval_, d);
            if (range / d <= most)
                drawnInterval_ = std::max(drawnInterval_, range / d);
        }
    }
    return drawnInterval_;
}

void ScanTrackBar::paintEvent(QPaintEvent* event)
{
    (void)event;
    // What QSlider paints, with the ticks it would draw on the same pixels fewer times.
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks) {
        option.subControls |= QStyle::SC_SliderTickmarks;
        option.tickInterval = DrawnTickInterval();
    }
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    if (hasFocus())
        DrawFocusMark(painter, rect(), palette());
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

// As on a trackbar and in any paged view, Page Down, Down and the wheel turned towards
// the user go on to later scans; Page Up, Up and the wheel turned away go back.
void ScanTrackBar::keyPressEvent(QKeyEvent* event)
{
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_PageDown: action = SliderPageStepAdd; break;
    case Qt::Key_PageUp: action = SliderPageStepSub; break;
    case Qt::Key_Down: action = SliderSingleStepAdd; break;
    case Qt::Key_Up: action = SliderSingleStepSub; break;
    default: QSlider::keyPressEvent(event); return;
    }
    triggerAction(action);
    event->accept();
}

void ScanTrackBar::wheelEvent(QWheelEvent* event)
{
    QWheelEvent turned(event->position(), event->globalPosition(), -event->pixelDelta(),
                       -event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
                       event->inverted(), event->source());
    QSlider::wheelEvent(&turned);
    event->setAccepted(turned.isAccepted());
}

void ScanTrackBar::ShowModel()
{
    const QSignalBlocker quiet(this);
    setRange(model_.Min(), model_.Max());
    setValue(model_.Position());
}

} // namespace orvalis
