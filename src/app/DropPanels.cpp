/*
 * Every way of giving the target files ends the same way: FDropFiles and raw_ are set first and
 * FilesDropped is emitted last, so a listener can read both during the signal. A drag is judged by
 * AcceptAsCopy on entering and on each move, and its answer also switches the highlight. DropAgain
 * replays what the two members hold. Assistive tools reach the target through an interface that
 * turns a press into a Return key event.
 */
#include "DropPanels.h"

#include "FocusMark.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <qdrawutil.h>

namespace orvalis {

namespace {

constexpr int kBorderWidth = 2;

// Fills list with the local paths of the drop in the order given. Collecting is the
// one place where an error is swallowed: the list is then left empty.
void CollectDroppedFiles(const QMimeData* data, QStringList& list)
{
    try {
        list.clear();
        if (!data)
            return;
        // URLs that are not local files are skipped, so an accepted drop can still leave the list
        // empty.
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile())
                list.append(url.toLocalFile());
        }
    } catch (...) {
        list.clear();
    }
}

// Copy, never Move: a file manager deletes the source of an accepted move.
bool AcceptAsCopy(QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls())
        return false;
    // Copy wins where the source offers several actions, and Link serves where Copy is missing. A
    // source that offers only Move is refused.
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    // Not acceptProposedAction(), which would put the source's proposed action, possibly Move,
    // back in place of the one chosen above.
    event->accept();
    return true;
}

// A target acts as a button for assistive tools: pressing it is what Enter on the
// focused target does, whoever handles that key.
class DropTargetAccessible : public QAccessibleWidget {
public:
    explicit DropTargetAccessible(QWidget* target) : QAccessibleWidget(target, QAccessible::Button)
    {
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // sendEvent delivers before it returns, so the event may live on the stack. It passes
        // through the event filters installed on the target, so a filter that handles Return sees
        // this press too.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
    }
};

QAccessibleInterface* DropTargetAccessibleFactory(const QString&, QObject* object)
{
    // Qt asks the factory about objects of other classes as well; null leaves those to their usual
    // interface.
    if (auto* target = dynamic_cast<TDropPanel*>(object))
        return new DropTargetAccessible(target);
    return nullptr;
}

} // namespace

TDropPanel::TDropPanel(QWidget* parent) : QWidget(parent)
{
    [[maybe_unused]] static const bool factoryInstalled = [] {
        QAccessible::installFactory(DropTargetAccessibleFactory);
        return true;
    }();
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TDropPanel::SetCaption(const QString& caption)
{
    caption_ = caption;
    setAccessibleName(caption);
    update();
}

IntRect TDropPanel::CaptionRect(IntRect inner, int textHeight)
{
    IntRect r = inner;
    // With inner from 2 to 48 and a text height of 15, Top is (2 + 48 - 15) / 2 = 17 and Bottom
    // 32, which leaves 15 pixels above and 16 below.
    r.Top = (inner.Top + inner.Bottom - textHeight) / 2;
    r.Bottom = r.Top + textHeight;
    return r;
}

void TDropPanel::SetHighlighted(bool on)
{
    // Move events repeat during a drag; only a change costs a repaint.
    if (highlighted_ == on)
        return;
    highlighted_ = on;
    update();
}

void TDropPanel::dragEnterEvent(QDragEnterEvent* event)
{
    const bool taken = AcceptAsCopy(event);
    if (!taken)
        event->ignore();
    SetHighlighted(taken);
}

void TDropPanel::dragMoveEvent(QDragMoveEvent* event)
{
    const bool taken = AcceptAsCopy(event);
    if (!taken)
        event->ignore();
    SetHighlighted(taken);
}

void TDropPanel::dragLeaveEvent(QDragLeaveEvent*)
{
    SetHighlighted(false);
}

void TDropPanel::dropEvent(QDropEvent* event)
{
    // A drop ends the drag without a leave event, so the highlight has to go here.
    SetHighlighted(false);
    CollectDroppedFiles(event->mimeData(), FDropFiles);
    raw_.reset();
    if (!AcceptAsCopy(event))
        event->ignore();
    // Emitted for a refused or empty drop too, so listeners must cope with an empty list.
    emit FilesDropped(this, FDropFiles);
}

void TDropPanel::DropPaths(const QStringList& paths)
{
    FDropFiles = paths;
    raw_.reset();
    emit FilesDropped(this, FDropFiles);
}

void TDropPanel::DropRawFile(const QString& path, const RawFormat& format)
{
    // path may refer into FDropFiles itself, as it does from DropAgain. The new list copies it
    // before the old one goes, so path must not be read after this line.
    FDropFiles = {path};
    raw_ = format;
    emit FilesDropped(this, FDropFiles);
}

void TDropPanel::DropAgain()
{
    if (FDropFiles.isEmpty())
        return;
    if (raw_)
        DropRawFile(FDropFiles.first(), *raw_);
    else
        DropPaths(QStringList(FDropFiles));
}

void TDropPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);

    const IntRect inner{kBorderWidth, kBorderWidth, width() - kBorderWidth,
                        height() - kBorderWidth};
    const QColor face = palette().color(highlighted_ ? QPalette::Highlight : QPalette::Window);
    if (highlighted_)
        painter.fillRect(
            QRect(inner.Left, inner.Top, inner.Right - inner.Left, inner.Bottom - inner.Top), face);
    const QFontMetrics metrics(font());
    const IntRect band = CaptionRect(inner, metrics.height());
    const QRect textRect(band.Left, band.Top, band.Right - band.Left, band.Bottom - band.Top);

    painter.setClipRect(textRect);
    painter.setFont(font());
    painter.setPen(
        palette().color(highlighted_ ? QPalette::HighlightedText : QPalette::WindowText));
    painter.setBackground(face);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextExpandTabs, caption_);

    // One pixel inside the border, clear of the caption's band.
    if (hasFocus())
        DrawFocusMark(painter,
                      rect().adjusted(kBorderWidth + 1, kBorderWidth + 1, -kBorderWidth - 1,
                                      -kBorderWidth - 1),
                      palette());
}

} // namespace orvalis
