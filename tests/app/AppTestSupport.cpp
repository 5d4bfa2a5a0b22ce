/*
 * Sends synthetic Qt drops and captures error reports for tests. DropPaths turns local paths into
 * file URLs for DeliverDrop, whose enter and drop events are handled before sendEvent returns, so
 * the mime data can live on the stack.
 */
#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace orvalis::test {

// messages is declared before previous_, so the list exists once the reporter is installed.
ErrorRecorder::ErrorRecorder()
    : previous_(SetErrorReporter([this](const QString& message) { messages.append(message); }))
{
}

ErrorRecorder::~ErrorRecorder()
{
    SetErrorReporter(previous_);
}

void DeliverDrop(QWidget& target, const QMimeData& data, Qt::DropActions offered)
{
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
}

void DropPaths(QWidget& target, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    DeliverDrop(target, data);
}

} // namespace orvalis::test
