#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace orvalis::test {

ErrorRecorder::ErrorRecorder()
    : previous_(SetErrorReporter([this](const QString& message) { messages.append(message); }))
{
}

ErrorRecorder::~ErrorRecorder()
{
    SetErrorReporter(previous_);
}

SeriesFolder::SeriesFolder() = default;

QString SeriesFolder::Path(const QString& name) const
{
    return dir_.filePath(name);
}

QString SeriesFolder::WriteLines(const QString& name, const QStringList& lines) const
{
    QFile file(Path(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    for (const QString& line : lines)
        file.write(line.toLatin1() + "\r\n");
    return file.fileName();
}

QString SeriesFolder::WriteSeries(const QString& prefix, int channels, int lines) const
{
    for (int c = 0; c < channels; ++c) {
        QStringList values;
        for (int j = 0; j < lines; ++j)
            values.append(QString::number(1000 + c * 10 + (j * 37) % (50 + c)));
        WriteLines(QStringLiteral("%1%2.txt").arg(prefix).arg(c), values);
    }
    return Path(prefix + QStringLiteral("0.txt"));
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
