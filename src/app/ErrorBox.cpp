/*
 * Errors go to one reporter shared by the whole process, or to a modal box while that reporter is
 * empty. ReportErrorLater queues the same call on the application object. ErrorMessage and
 * ErrorDetail turn a caught exception into the two texts.
 */
#include "ErrorBox.h"

#include "Errors.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStringList>

#include <utility>

namespace orvalis {

namespace {

// Titled with the application's name, which the application object sets.
void ShowErrorBox(const QString& message, const QString& detail)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(detail);
    box.exec();
}

// Empty: the standard error box.
ErrorReporter& CurrentReporter()
{
    static ErrorReporter reporter;
    return reporter;
}

} // namespace

ErrorReporter SetErrorReporter(ErrorReporter reporter)
{
    ErrorReporter old = std::move(CurrentReporter());
    CurrentReporter() = std::move(reporter);
    return old;
}

void ReportError(const QString& message, const QString& detail)
{
    if (CurrentReporter())
        CurrentReporter()(message);
    else
        ShowErrorBox(message, detail);
}

void ReportErrorLater(const QString& message, const QString& detail)
{
    // The lambda copies both strings, because the caller's may be gone when it runs. The
    // application object must exist already; the call then waits for its event loop.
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
        // error must not be null, since rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        QStringList lines;
        if (!e.FileName().empty())
            lines << QStringLiteral("File: ") +
                         QFile::decodeName(QByteArray::fromStdString(e.FileName()));
        if (e.LineNumber() > 0)
            lines << QStringLiteral("Line: ") + QString::number(e.LineNumber());
        if (e.LineNumber() > 0 && e.ColumnNumber() > 0)
            lines << QStringLiteral("Column: ") + QString::number(e.ColumnNumber());
        return lines.join(QLatin1Char('\n'));
    } catch (...) {
        return {};
    }
}

} // namespace orvalis
