/*
 * Extends the Qt application with error reporting and an orderly close on termination signals.
 * Exceptions that leave an event handler are caught in notify, turned into a message and a detail
 * text, and passed to ReportError, which calls the installed reporter or else shows a message box.
 * On Unix, a signal handler writes a byte to a socket pair, and the event loop reads it and closes
 * the window.
 */
#include "Application.h"

#include "Errors.h"

#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QStringList>
#include <QSocketNotifier>
#include <QWidget>

#include <utility>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvalis {

namespace {

const QString kApplicationName = QStringLiteral("Orvalis");

void ShowErrorBox(const QString& message, const QString& detail)
{
    QMessageBox box(QMessageBox::Critical, kApplicationName, message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setInformativeText(detail);
    // Runs its own event loop and returns only when the box is dismissed.
    box.exec();
}

// Empty: the standard error box.
ErrorReporter& CurrentReporter()
{
    // A local static, so it exists from the first call on, however early that comes.
    static ErrorReporter reporter;
    return reporter;
}

// Every size of the icon the theme installs, so none has to be scaled from another.
QIcon BundledIcon()
{
    QIcon icon;
    QDirIterator it(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        icon.addFile(it.next());
    return icon;
}

} // namespace

// Returns the previous reporter so that the caller can put it back. Installing an empty one brings
// back the message box.
ErrorReporter SetErrorReporter(ErrorReporter reporter)
{
    ErrorReporter old = std::move(CurrentReporter());
    CurrentReporter() = std::move(reporter);
    return old;
}

void ReportError(const QString& message, const QString& detail)
{
    // An installed reporter gets the message alone; the detail is used only by the box.
    if (CurrentReporter())
        CurrentReporter()(message);
    else
        ShowErrorBox(message, detail);
}

void ReportErrorLater(const QString& message, const QString& detail)
{
    // The lambda copies both strings because it runs after this function has returned, from the
    // event loop in the application object's thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [message, detail] { ReportError(message, detail); },
        Qt::QueuedConnection);
}

QString ErrorMessage(std::exception_ptr error)
{
    return QString::fromUtf8(ErrorText(std::move(error)));
}

QString ErrorDetail(std::exception_ptr error)
{
    try {
        // Rethrowing is how the type behind the pointer is found out. The pointer must not be
        // null. Types other than Exception give an empty detail.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        QStringList lines;
        if (!e.FileName().empty())
            lines << QStringLiteral("File: ") + QFile::decodeName(QByteArray::fromStdString(e.FileName()));
        // Zero or less counts as no line number.
        if (e.LineNumber() > 0)
            lines << QStringLiteral("Line: ") + QString::number(e.LineNumber());
        return lines.join(QLatin1Char('\n'));
    } catch (...) {
        return {};
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // The window title stays "MainForm"; a display name would be appended to it.
    setApplicationName(kApplicationName);
    // The desktop entry's name: task bars and Wayland match the window to its entry.
    setDesktopFileName(QStringLiteral(ORVALIS_APP_ID));
    setWindowIcon(BundledIcon());
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // Qt does not support exceptions passing through its event loop, so they have to stop here.
    // The event then counts as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportError(ErrorMessage(std::current_exception()), ErrorDetail(std::current_exception()));
        return false;
    }
}

#ifdef Q_OS_UNIX
namespace {

// The handler writes to [1] and the notifier watches [0]. The value -1 means that no pair exists
// yet.
int signalPipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int)
{
    // Only async-signal-safe functions may be called in a signal handler. write is one and closing
    // a widget is not, hence the detour through the socket.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void Application::CloseOnTerminationSignal(QWidget& window)
{
    // The pair is created once and reused by later calls. If that fails, no handler is installed
    // and the signals keep their previous effect.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // Owned by the window, so the notifier and its connection end with it.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        // The byte has to be taken out, or the notifier would fire again at once.
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        window.close();
    });
    // Installed last, when the socket pair already exists for the handler to write to.
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are resumed, where the system allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
#else
void Application::CloseOnTerminationSignal(QWidget&) {}
#endif

} // namespace orvalis
