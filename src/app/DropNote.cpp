#include "DropNote.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>

#include <algorithm>

namespace orvalis {

namespace {

// Over the target and the notes field below it: room for the note in two lines.
constexpr int kNoteHeight = 53;

} // namespace

DropNote::DropNote(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("DropNote"));
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMargin(4);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    // The palette's tooltip colours: a passing note, not part of the window.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);
    // A click goes to what lies under it, and dismisses it on the way.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timeout_.setSingleShot(true);
    timeout_.setInterval(kShownMs);
    connect(&timeout_, &QTimer::timeout, this, &DropNote::Dismiss);
    hide();
}

DropNote::~DropNote()
{
    if (watching_)
        qApp->removeEventFilter(this);
}

void DropNote::ShowOn(const QWidget& target, const QString& text)
{
    setText(text);
    setAccessibleName(text);
    setAccessibleDescription(QStringLiteral("The drop onto %1 loaded nothing")
                                 .arg(target.accessibleName().isEmpty() ? target.objectName()
                                                                        : target.accessibleName()));
    const QPoint at = target.mapTo(parentWidget(), QPoint(0, 0));
    setGeometry(at.x(), at.y(), target.width(),
                std::max(kNoteHeight, heightForWidth(target.width())));
    show();
    raise();
    if (!watching_) {
        qApp->installEventFilter(this);
        watching_ = true;
    }
    timeout_.start();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void DropNote::Dismiss()
{
    timeout_.stop();
    if (watching_) {
        qApp->removeEventFilter(this);
        watching_ = false;
    }
    hide();
}

bool DropNote::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    // A key that is a shortcut reaches no widget as a press, only as its override.
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::Drop:
        // Once per event, at the widget it reaches first: the event goes on as it would.
        if (watched->isWidgetType())
            Dismiss();
        break;
    default: break;
    }
    return QLabel::eventFilter(watched, event);
}

} // namespace orvalis
