#include "ScanTrackBar.h"

#include "FocusMark.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWheelEvent>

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

void ScanTrackBar::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        DrawFocusMark(painter, rect(), palette());
    }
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
