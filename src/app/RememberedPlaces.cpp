/*
 * Each kept window is watched through an event filter. A hide writes its geometry to the settings
 * at once, while a move or resize only flags it and starts a single-shot timer, whose timeout
 * writes the flagged windows. The destructor writes the windows still visible, without waiting for
 * that timer.
 */
#include "RememberedPlaces.h"

#include "Settings.h"

#include <QEvent>

namespace orvalis {

namespace {
constexpr int kSettleMs = 500;
} // namespace

RememberedPlaces::RememberedPlaces(Settings& settings) : settings_(settings)
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &RememberedPlaces::SaveMoved);
}

RememberedPlaces::~RememberedPlaces()
{
    for (Kept& kept : kept_)
        if (kept.window && kept.window->isVisible())
            Save(kept);
}

bool RememberedPlaces::Keep(QWidget& window, const QString& name)
{
    const QByteArray geometry = settings_.Geometry(name);
    // restoreGeometry moves a place off every screen back onto one.
    const bool restored = !geometry.isEmpty() && window.restoreGeometry(geometry);
    kept_.push_back({&window, name});
    // Installed after the restore, so the events sent while the place is put back do not count as
    // moves.
    window.installEventFilter(this);
    return restored;
}

bool RememberedPlaces::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize) {
        for (Kept& kept : kept_) {
            if (kept.window != watched)
                continue;
            // A hidden window is no longer visible as its Hide arrives.
            if (type == QEvent::Hide) {
                Save(kept);
            } else if (kept.window->isVisible()) {
                kept.moved = true;
                // Starting a running timer begins its 500 ms anew, so a drag is written half a
                // second after its last step.
                settle_.start();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void RememberedPlaces::Save(Kept& kept)
{
    kept.moved = false;
    settings_.SetGeometry(kept.name, kept.window->saveGeometry());
}

void RememberedPlaces::SaveMoved()
{
    for (Kept& kept : kept_)
        if (kept.moved && kept.window && kept.window->isVisible())
            Save(kept);
}

} // namespace orvalis
