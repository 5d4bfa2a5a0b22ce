#include "LoadWatch.h"

#include "ToolWindowKeys.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QWidget>

namespace orvalis {

namespace {

constexpr int kSteps = 1000;

bool IsInput(QEvent::Type type)
{
    // DragLeave is not listed, so a drop target can still clear its highlight when a drag moves
    // off it.
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease: return true;
    default: return false;
    }
}

} // namespace

LoadWatch::LoadWatch(QWidget& window) : window_(window) {}

LoadWatch::~LoadWatch()
{
    // Without this, a watch destroyed in the middle of a load would leave the busy cursor on.
    if (running_)
        End();
}

void LoadWatch::Begin()
{
    running_ = true;
    cancelAsked_ = false;
    started_ = served_ = std::chrono::steady_clock::now();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    qApp->installEventFilter(this);
}

void LoadWatch::BeginTask(const QString& title, const QString& text)
{
    Begin();
    title_ = title;
    text_ = text;
}

void LoadWatch::End()
{
    title_.clear();
    text_.clear();
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
    running_ = false;
    emit Ended();
}

bool LoadWatch::Pulse(const LoadProgress& progress)
{
    emit Pulsed();
    const auto now = std::chrono::steady_clock::now();
    if (now - served_ < kServeEvery)
        return cancelAsked_;
    served_ = now;
    if (now - started_ >= kShowProgressAfter)
        ShowProgress(progress);
    QApplication::processEvents(QEventLoop::AllEvents);
    return cancelAsked_;
}

void LoadWatch::ShowProgress(const LoadProgress& progress)
{
    if (!dialog_) {
        dialog_ = new QProgressDialog(&window_);
        dialog_->setWindowTitle(title_.isEmpty() ? QStringLiteral("Loading") : title_);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setRange(0, kSteps);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->setMinimumWidth(360);
        connect(dialog_, &QProgressDialog::canceled, this, [this] { cancelAsked_ = true; });
    }
    if (!text_.isEmpty()) {
        dialog_->setLabelText(text_);
    } else {
        const QString path = QFile::decodeName(
            QByteArray(progress.fileName.data(), qsizetype(progress.fileName.size())));
        const QFileInfo file(path);
        dialog_->setLabelText(QStringLiteral("Reading %1, channel %2\nin %3")
                                  .arg(file.fileName())
                                  .arg(progress.channel)
                                  .arg(file.absolutePath()));
    }
    if (!dialog_->isVisible()) {
        // Over the window it belongs to, as shown with its first text, not at the screen's
        // corner.
        dialog_->show();
        CentreOver(*dialog_, window_);
    }
    dialog_->setValue(int(progress.Share() * kSteps));
}

QProgressDialog* LoadWatch::ProgressWindow() const
{
    return dialog_;
}

bool LoadWatch::Answerable(QObject* object) const
{
    // A modal box opened meanwhile (an error shown from the event loop) must be
    // answerable, or the load would wait on it for ever.
    const QWidget* modal = QApplication::activeModalWidget();
    // If the window is itself modal it still counts as closed; otherwise everything inside it
    // would accept input.
    if (modal == &window_)
        modal = nullptr;
    // The walk starts at the object and goes up its parents, so a button inside the dialog counts
    // as the dialog.
    for (; object; object = object->parent())
        if ((dialog_ && object == dialog_) || (modal && object == modal))
            return true;
    return false;
}

bool LoadWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Input reaches a window's widgets through its QWindow: refused at the widgets, where
    // the progress window and a modal box can be told apart. Shortcuts go to actions, not widgets.
    const bool atWidget = watched->isWidgetType() || event->type() == QEvent::Shortcut;
    if (!IsInput(event->type()) || !atWidget || Answerable(watched))
        return QObject::eventFilter(watched, event);
    // Refused: a drop source sees the drop declined.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)
        static_cast<QDropEvent*>(event)->ignore();
    // True ends delivery: the input is lost, not kept for after the load.
    return true;
}

} // namespace orvalis
